#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherSelectionHost.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherActivationHandler.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherState.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Search/SearchResult.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

class QVariant;

namespace vindrel {

class AlertPresenter;
class Logger;
class SystemBeep;

// Moves and places the selected row of the switcher's result table: by steps, pages or to either end,
// and after the results change. The table keeps the selection; this reads it, computes the next row
// from the results and writes it back.
//
// In a hold session the first step starts from the window that was current when the session began,
// landing on the first or last row when that window is not listed; and when the selected window drops
// out of a refreshed list, the selection moves to its nearest surviving neighbour in the direction of
// the last step.
//
// It also acts on the chosen result: activating it closes the panel first and then hands a request opened
// with the registry to the activation handler; a hold released on a row also passes the windows to move on
// to, in the direction of travel, should the chosen one have closed. Window actions ask first where the
// action can lose work, run through the registry, and refresh the list or explain the failure. Main thread
// only; its tasks hold it weakly and stop once it is gone.
class WindowSwitcherSelectionCoordinator {
public:
    using ActivationCompletion = WindowSwitcherActivationHandler::Completion;
    // The presentation's diagnostic interaction, handed over once, and whether the panel was presented.
    using DiagnosticHandOver = std::pair<std::optional<DiagnosticInteraction>, bool>;

    struct Collaborators {
        // Performs window actions.
        std::shared_ptr<WindowListRegistry> registryService;
        // Runs activations; its coordinator's registry opens their requests.
        std::shared_ptr<WindowSwitcherActivationHandler> activationHandler;
        // Runs the activation and window-action tasks.
        std::shared_ptr<MainExecutor> executor;
        // None: message boxes.
        std::shared_ptr<AlertPresenter> alerts;
        // None: the desktop's bell.
        std::shared_ptr<SystemBeep> beep;
    };

    explicit WindowSwitcherSelectionCoordinator(std::shared_ptr<WindowSwitcherResultsModel> resultsModel,
                                                Collaborators collaborators = {});
    ~WindowSwitcherSelectionCoordinator();
    WindowSwitcherSelectionCoordinator(const WindowSwitcherSelectionCoordinator&) = delete;
    WindowSwitcherSelectionCoordinator& operator=(const WindowSwitcherSelectionCoordinator&) = delete;

    // The search field's text.
    std::function<std::string()> query = [] { return std::string(); };
    std::function<void()> closePanel = [] {};
    // Refreshes the window list after a window action.
    std::function<void()> refresh = [] {};
    std::function<DiagnosticHandOver()> takeDiagnosticInteraction = [] { return DiagnosticHandOver{std::nullopt, false}; };

    // The table; its owner clears it before the table goes away. Null: nothing is selected or moved.
    void setHost(SwitcherSelectionHost* host) { host_ = host; }
    SwitcherSelectionHost* host() const { return host_; }
    // Replaced by the view controller's shared state.
    void setState(std::shared_ptr<WindowSwitcherState> state) { state_ = std::move(state); }
    const std::shared_ptr<WindowSwitcherState>& state() const { return state_; }

    // Called on entering every mode, with the window current at that moment.
    void beginSession(const std::optional<WindowIdentity>& anchor);
    // Moves the selection by this many rows, wrapping at both ends.
    void moveSelection(std::int64_t delta);
    void navigateSelection(const WindowListNavigationAction& action);
    // The row to select once the results were replaced; the caller selects row 0 when none.
    std::optional<std::int64_t> rowToSelectAfterUpdate(const std::vector<SearchResult>& results,
                                                       const std::optional<WindowIdentity>& preserving,
                                                       const std::vector<SearchResult>& previousResults,
                                                       std::optional<std::int64_t> fallbackRow) const;

    // +1 or -1: the direction of the last navigation.
    int navigationDirection() const { return navigationDirection_; }
    const std::optional<WindowIdentity>& sessionAnchor() const { return sessionAnchor_; }
    bool awaitsInitialHoldNavigation() const { return awaitsInitialHoldNavigation_; }
    // Activations and window actions end the first-step rule too.
    void clearInitialHoldNavigation() { awaitsInitialHoldNavigation_ = false; }

    // Activates the selected row, else row 0. `allowsClosedWindowRecovery` (a hold released) moves on to the
    // fallback candidates when the window closed; the completion gets the outcome, none when nothing ran.
    void activateSelection(bool allowsClosedWindowRecovery = false, ActivationCompletion completion = {});
    // Command-1 is index 0 ... Command-9 index 8; beeps when no row has that number.
    void activateNumberedResult(std::int64_t shortcutIndex);
    void performWindowAction(WindowAction action);
    // The context menu: the item's represented object names the action; anything else is ignored.
    void activateSelectionFromMenu();
    void performWindowActionFromMenu(const QVariant& representedObject);
    // In a hold session: the other windows from the row on, in the direction of travel, wrapping once,
    // without the session's anchor and without repeats. Empty otherwise.
    std::vector<WindowItem> holdFallbackCandidates(std::int64_t row) const;

    // Rows per page for a visible height and row height; at least 1 and at most the number of rows
    // (or 1 without rows), and 1 whenever the heights give no usable quotient.
    static std::int64_t pageNavigationStep(double visibleHeight, double rowHeight, std::int64_t rowCount);

private:
    static const Logger& holdLogger();
    std::optional<std::int64_t> currentRow() const;
    void navigateSelection(const WindowListNavigationAction& action, std::optional<std::int64_t> fromRow);
    void logMove(std::int64_t delta) const;
    void activateResult(std::int64_t row, bool allowsClosedWindowRecovery, ActivationCompletion completion);
    void recordSelectionDiagnostics(const std::optional<DiagnosticInteraction>& interaction, std::int64_t row,
                                    std::int64_t rowCount) const;
    std::optional<std::int64_t> selectedOrFirstRow() const;

    struct PendingActivation;
    using Lifetime = std::weak_ptr<WindowSwitcherSelectionCoordinator*>;
    static Task<void> runActivation(Lifetime lifetime, std::shared_ptr<PendingActivation> activation);
    static Task<void> runWindowAction(Lifetime lifetime, WindowAction action, WindowItem item);

    std::shared_ptr<WindowSwitcherResultsModel> resultsModel_;
    Collaborators collaborators_;
    SwitcherSelectionHost* host_ = nullptr;
    std::shared_ptr<WindowSwitcherState> state_ = std::make_shared<WindowSwitcherState>();
    int navigationDirection_ = 1;
    std::optional<WindowIdentity> sessionAnchor_;
    bool awaitsInitialHoldNavigation_ = false;
    // Expires with the coordinator: its tasks hold it weakly.
    std::shared_ptr<WindowSwitcherSelectionCoordinator*> lifetime_;
};

}  // namespace vindrel
