#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelWindow.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarViewControlling.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowAnimating.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteraction.hpp"
#include "VindrelCore/Diagnostics/DiagnosticEventName.hpp"
#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"
#include "VindrelCore/Diagnostics/DiagnosticOutcome.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/Screens.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferralLease.hpp"

namespace vindrel {

class AppSettingsRepository;
class DiagnosticCaptureController;

// Decides in which mode the sidebar is (hidden, icon strip, expanded) and moves its panel between them: direct
// shows, the edge reveal, hover expansion, collapse when the pointer leaves, hiding, and settings changes. The
// mode lives in the core's presentation state machine; every animation bumps a generation so that a superseded
// completion does nothing, and window-server queries are held back while one runs. It reaches the world only
// through the panel window, the animator, the screens and the list, so it runs without a display in tests.
// Main thread; its callbacks and its one timer hold it weakly.
class SidebarPanelController final : public SidebarPanelControlling {
public:
    static constexpr double openingDuration = 0.07;
    static constexpr double closingDuration = 0.06;
    // How long a revealed sidebar waits for the pointer that left the edge without entering it.
    static constexpr double edgeExitCollapseDelay = 0.45;

    struct Dependencies {
        // None: the sidebar has no window (every show stops early).
        std::shared_ptr<SidebarPanelWindow> window;
        std::shared_ptr<SidebarViewControlling> view;
        std::shared_ptr<SidebarWindowAnimating> animator;
        std::shared_ptr<Screens> screens;
        // Runs the delayed collapse; its clock is the uptime every step is timed with.
        std::shared_ptr<MainExecutor> executor;
        // True turns every animation into an immediate frame change; none: motion is never reduced (the desktop
        // states no such preference).
        std::function<bool()> reducesMotion;
        // The "VINDREL_SIDEBAR_WIDTH" value; none: read from the environment at each placement.
        std::function<std::optional<std::string>()> widthVariable;
        // None: the application's capture, whenever one is installed.
        std::shared_ptr<DiagnosticCaptureController> capture;
    };

    SidebarPanelController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                           std::shared_ptr<WindowListRegistry> windowRegistryService, std::function<void()> openSettings,
                           std::function<void()> copySupportSummary, std::function<void()> quitVindrel,
                           Dependencies dependencies);
    ~SidebarPanelController() override;
    SidebarPanelController(const SidebarPanelController&) = delete;
    SidebarPanelController& operator=(const SidebarPanelController&) = delete;

    // SidebarPanelControlling.
    void showSidebar(bool activate, bool collapseOnPointerExit, bool animated,
                     SidebarPresentationStateMachine::Source source, bool suppressesAutomaticCollapse) override;
    void showSidebarFromEdgeReveal() override;
    void showSidebarIcons(bool suppressesAutomaticCollapse) override;
    void collapseSidebar() override;
    void hidePanel(bool animated) override;
    void settingsDidChange(bool reconcilesPresentation) override;
    void sidebarPointerDidMove(bool isAtEdge, ScreenPoint mouseLocation) override;
    void prepareForEdgeReveal() override;
    void historyDidChange() override;
    void settleTransientPresentation() override;
    void returnToInactiveMode() override;
    void screenParametersDidChange() override;
    bool isPanelVisible() const override;

    // The panel window was closed by the window system: only the selection is cleared.
    void windowWillClose();

    // The frame the panel should have now, for the current (or target) mode; none only without a window.
    std::optional<WindowFrame> targetWindowFrame();

    const SidebarPresentationStateMachine& presentation() const { return presentation_; }
    std::uint64_t animationGeneration() const { return animationGeneration_; }
    bool holdsQueryDeferral() const { return queryDeferral_.has_value(); }
    bool hasEdgeExitCollapseTask() const { return edgeExitCollapseTask_.has_value(); }
    std::optional<double> lastDismissedAt() const { return lastDismissedAt_; }
    std::optional<std::uint32_t> targetDisplayID() const { return targetDisplayID_; }
    SidebarInactiveMode appliedInactiveMode() const { return appliedInactiveMode_; }
    SidebarScreenEdge screenEdge() const { return screenEdge_; }
    SidebarViewControlling& view() const { return *dependencies_.view; }
    const std::shared_ptr<SidebarPanelWindow>& window() const { return dependencies_.window; }

private:
    using Lifetime = std::weak_ptr<SidebarPanelController*>;
    static SidebarPanelController* alive(const Lifetime& lifetime);

    void installViewCallbacks(std::function<void()> openSettings, std::function<void()> copySupportSummary,
                              std::function<void()> quitVindrel);

    // Presentation steps.
    void expandSidebarFromHover();
    void takeTargetDisplay();
    void contentSizeDidChange();
    void applyDeferredContentSizeUpdateIfNeeded();
    void setFrameIfDifferent(const WindowFrame& frame);

    // Frame and animation.
    void animateWindow(const WindowFrame& target, bool expanding, bool keepsIconsVisible,
                       std::function<void()> completion);
    // A running animation is given up: its completion will find a newer generation and do nothing.
    void abandonAnimation();
    void animationDidComplete(std::uint64_t generation, double start, double duration, bool expanding,
                              const std::optional<DiagnosticInteraction>& interaction,
                              const std::function<void()>& completion);

    // Pointer tracking and automatic collapse.
    void collapseSidebarFromTrackingArea();
    void sidebarPointerDidEnter();
    void sidebarContextMenuWillOpen();
    void sidebarContextMenuDidClose();
    void resolveDeferredPointerExitCollapseIfNeeded();
    void cancelEdgeExitCollapseTask();
    void scheduleEdgeExitCollapse();
    bool windowContainsPointer() const;

    // Diagnostics.
    void beginDiagnosticPreparation();
    // The capture to record to, only while it records.
    std::shared_ptr<DiagnosticCaptureController> capture() const;
    void record(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction,
                DiagnosticMetrics metrics = {});
    void finish(std::optional<DiagnosticInteraction>& interaction, DiagnosticOutcome outcome);

    double uptime() const;
    bool hasVisibleWindow() const;

    std::shared_ptr<AppSettingsRepository> settingsRepository_;
    std::shared_ptr<WindowListRegistry> windowRegistryService_;
    Dependencies dependencies_;
    SidebarPresentationStateMachine presentation_;
    std::uint64_t animationGeneration_ = 0;
    std::optional<DiagnosticInteraction> diagnosticPreparation_;
    std::optional<DiagnosticInteraction> diagnosticAnimation_;
    std::optional<WindowServerQueryDeferralLease> queryDeferral_;
    std::optional<double> lastDismissedAt_;
    // Stays stored after it ran, until something clears it: no second delayed collapse is scheduled meanwhile.
    std::optional<ScheduledWork> edgeExitCollapseTask_;
    std::optional<std::uint32_t> targetDisplayID_;
    SidebarInactiveMode appliedInactiveMode_;
    SidebarScreenEdge screenEdge_;
    std::shared_ptr<SidebarPanelController*> lifetime_;
};

}  // namespace vindrel
