#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherSelectionHost.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherState.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Search/SearchResult.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"

namespace vindrel {

class Logger;

// Moves and places the selected row of the switcher's result table: by steps, pages or to either end,
// and after the results change. The table keeps the selection; this reads it, computes the next row
// from the results and writes it back.
//
// In a hold session the first step starts from the window that was current when the session began,
// landing on the first or last row when that window is not listed; and when the selected window drops
// out of a refreshed list, the selection moves to its nearest surviving neighbour in the direction of
// the last step. Main thread only.
class WindowSwitcherSelectionCoordinator {
public:
    explicit WindowSwitcherSelectionCoordinator(std::shared_ptr<WindowSwitcherResultsModel> resultsModel);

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

    // Rows per page for a visible height and row height; at least 1 and at most the number of rows
    // (or 1 without rows), and 1 whenever the heights give no usable quotient.
    static std::int64_t pageNavigationStep(double visibleHeight, double rowHeight, std::int64_t rowCount);

private:
    static const Logger& holdLogger();
    std::optional<std::int64_t> currentRow() const;
    void navigateSelection(const WindowListNavigationAction& action, std::optional<std::int64_t> fromRow);
    void logMove(std::int64_t delta) const;

    std::shared_ptr<WindowSwitcherResultsModel> resultsModel_;
    SwitcherSelectionHost* host_ = nullptr;
    std::shared_ptr<WindowSwitcherState> state_ = std::make_shared<WindowSwitcherState>();
    int navigationDirection_ = 1;
    std::optional<WindowIdentity> sessionAnchor_;
    bool awaitsInitialHoldNavigation_ = false;
};

}  // namespace vindrel
