#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/WindowManagement/CoordinatedWindowActivation.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteraction.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

namespace vindrel {

// The part of the switcher's content the hold gesture reaches: selection steps, the mode check, text typed
// during the hold, and the selected window. Main thread.
class RecentHoldSwitcherView {
public:
    virtual ~RecentHoldSwitcherView() = default;

    virtual void moveSelection(std::int64_t delta) = 0;
    virtual bool isRecentHoldMode(const RecentPanelScope& scope) const = 0;
    virtual void appendInlineSearchText(const std::string& text) = 0;
    // Called when the search started from a hold no longer wants the typed keys.
    virtual void setDismissSearchCapture(std::function<void()> callback) = 0;
    virtual std::optional<DiagnosticInteraction> diagnosticInteraction() const = 0;
    // The window of the selected row; none when nothing is selected.
    virtual std::optional<WindowIdentity> selectedWindowIdentity() const = 0;
};

// The switcher panel as the hold-to-switch gesture drives it. Every callback the gesture hands to tasks,
// monitors or the router holds the conformer weakly. Main thread.
class RecentHoldControlling {
public:
    using HoldCompletion = std::function<void(std::optional<CoordinatedWindowActivation>)>;

    virtual ~RecentHoldControlling() = default;

    // Changes whenever the panel is hidden, shown for search or recent windows, or closed.
    virtual std::uint64_t presentationGeneration() const = 0;
    // The scope whose hold content is prepared; none once the panel was used otherwise.
    virtual const std::optional<RecentPanelScope>& preparedRecentHoldScope() const = 0;
    virtual RecentHoldSwitcherView& switcherView() = 0;
    // Whether the panel is on screen.
    virtual bool isPanelVisible() const = 0;
    virtual std::shared_ptr<WindowListRegistry> windowRegistryService() const = 0;

    // Hides the panel and ends its session.
    virtual void cancelSwitcherSession() = 0;
    virtual void beginDiagnosticHold(const RecentPanelScope& scope, double eventAge) = 0;
    // Cancels any pending activation and asks the registry to prepare the switcher's source; none when it was
    // superseded or not possible.
    virtual Task<std::optional<WindowSwitcherPreparationResult>> prepareRecentFocus(
        WindowListRegistry::PreparationProgress onProgress) = 0;
    // Fills the hold content without showing the panel.
    virtual void prepareRecentHold(const RecentPanelScope& scope) = 0;
    virtual void presentPreparedRecentHold() = 0;
    virtual void rebasePreparedRecentHold(const RecentPanelScope& scope) = 0;
    virtual void completeRecentHold(HoldCompletion completion) = 0;
    // Turns the panel into a search panel while the given modifiers are still held, its field holding the text
    // typed so far.
    virtual void beginInlineSearch(const std::vector<HotkeyModifier>& heldModifiers, const std::string& typedText) = 0;
    virtual void showSourceChangedFeedback(WindowSwitcherPreparationPhase phase, double duration) = 0;
    virtual void showSourceVerificationTimeout(WindowSwitcherPreparationPhase phase, double duration) = 0;
    // Whether the panel holds the keyboard focus now (a hold panel never takes it).
    virtual bool panelHoldsInputFocus() const = 0;
};

}  // namespace vindrel
