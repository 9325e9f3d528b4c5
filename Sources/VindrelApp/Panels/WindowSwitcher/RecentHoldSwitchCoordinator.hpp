#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/PendingSwitcherSearch.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldControlling.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldGestureSequence.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparation.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparationInputMonitor.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/RecentHoldReleaseMonitoring.hpp"
#include "VindrelCore/Diagnostics/DiagnosticEventName.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

class AppSettingsRepository;
class DiagnosticCaptureController;

// Drives hold-to-switch: the first press starts a hidden preparation of the recent-windows source, further
// presses and the arrow keys step the selection, the panel appears only while the hold lasts past a short
// delay after the preparation started, typing during an all-windows hold (shown or not yet) turns it into a
// search, and letting go activates the selection (hidden when the hold was quick). Every deferred step is bound
// to its gesture and the panel's generation, so stale work does nothing.
// Main thread only, but for the keyboard callbacks, which only hand work to the main thread. Shared ownership,
// as its callbacks hold it weakly.
class RecentHoldSwitchCoordinator : public std::enable_shared_from_this<RecentHoldSwitchCoordinator> {
public:
    enum class Phase { idle, preparing, ready, activating };
    // Builds the watch over one gesture's release from its shortcut, the fallback shortcut, the router, the
    // press and the action to run (once, on the main thread) when the hold modifiers are let go.
    using MakeReleaseMonitor = std::function<std::shared_ptr<RecentHoldReleaseMonitoring>(
        const std::string& hotkeyDescription, const std::string& fallbackHotkeyDescription,
        std::shared_ptr<GlobalKeyboardEventRouter> router, const GlobalHotkeyEventContext& eventContext,
        std::function<void()> release)>;

    struct Dependencies {
        // The source of the two hold shortcuts; none: the default settings.
        std::shared_ptr<AppSettingsRepository> settingsRepository;
        // Session keys and typing capture; none: the shared router.
        std::shared_ptr<GlobalKeyboardEventRouter> router;
        // Times the preparation for its deadlines and feedback; none: the executor's clock.
        std::function<double()> sourceUptime;
        // None: the standard deadlines.
        std::shared_ptr<RecentHoldPreparation> preparation;
        // Clicks and application switches that make a hidden hold obsolete; none: nothing does.
        std::shared_ptr<RecentHoldPreparationInputMonitor> preparationInputMonitor;
        // Asked before chaining to a queued gesture; none: no application is known to be in front.
        std::function<std::optional<std::int32_t>()> frontmostProcessIdentifier;
        // None: a modifier release monitor that reports through `delivery`.
        MakeReleaseMonitor makeReleaseMonitor;
        // The hand-off of key actions to the main thread; none: the shared delivery.
        std::shared_ptr<GlobalHotkeyInputDelivery> delivery;
        // None: the application's capture.
        std::shared_ptr<DiagnosticCaptureController> capture;
    };

    static constexpr TimeInterval presentationDelay = 0.12;
    // A rejected hidden source may be revalidated only this long after its preparation started.
    static constexpr TimeInterval revalidationWindow = 0.5;
    static constexpr std::uint32_t escapeKeyCode = 53;
    static constexpr std::uint32_t upArrowKeyCode = 126;
    static constexpr std::uint32_t downArrowKeyCode = 125;

    // `executor` runs the delayed presentation and the revalidation; it must outlive the coordinator.
    static std::shared_ptr<RecentHoldSwitchCoordinator> make(MainExecutor& executor, Dependencies dependencies);
    ~RecentHoldSwitchCoordinator();
    RecentHoldSwitchCoordinator(const RecentHoldSwitchCoordinator&) = delete;
    RecentHoldSwitchCoordinator& operator=(const RecentHoldSwitchCoordinator&) = delete;

    // One shortcut press: starts a gesture, advances it or queues a new one.
    void beginOrAdvance(const std::shared_ptr<RecentHoldControlling>& controller, std::int64_t initialDelta,
                        const RecentPanelScope& proposedScope, const GlobalHotkeyEventContext& eventContext,
                        std::optional<std::uint32_t> currentDisplayID);
    // Ends the hold; a panel this hold showed is hidden too, unless the hold became a search.
    void stop(bool preservingSearchSession);
    // The panel gained or lost the keyboard focus: once it holds it, keys typed into a search begun from a
    // hold reach the field directly.
    void panelInputFocusDidChange(bool holdsFocus);

    Phase phase() const { return phase_; }
    const RecentHoldGestureSequence& gestures() const { return gestures_; }
    std::uint64_t inputGeneration() const { return inputGeneration_; }
    std::uint64_t presentationGeneration() const { return presentationGeneration_; }
    // Typed keys are being captured (during the hold, or while a search begun from it waits for the focus).
    bool isCapturingTyping() const { return searchInputRegistrationID_.has_value(); }

private:
    using GesturePtr = std::shared_ptr<RecentHoldGestureSequence::Gesture>;

    RecentHoldSwitchCoordinator(MainExecutor& executor, Dependencies dependencies);

    static Task<void> runPreparation(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                     std::weak_ptr<RecentHoldControlling> weakController, GesturePtr gesture,
                                     std::uint64_t panelGeneration, double startedAt);
    static Task<void> runRecheck(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                 std::weak_ptr<RecentHoldControlling> weakController, GesturePtr gesture,
                                 std::uint64_t panelGeneration, std::uint64_t generation,
                                 WindowSwitcherPreparationResult preparation, WindowIdentity selected);
    // Ends a running revalidation and its deadline; whichever ends first calls this for the other.
    void cancelRecheck();

    // The shortcut of a scope, its fallback and its hold modifiers.
    std::string hotkeyDescription(const RecentPanelScope& scope) const;
    static std::string fallbackHotkeyDescription(const RecentPanelScope& scope);
    std::vector<HotkeyModifier> holdModifiers(const RecentPanelScope& scope) const;
    // Whether the release timeline shows the hold's modifiers let go since the press.
    bool releasedSince(const GlobalHotkeyEventContext& eventContext) const;

    void startCurrentGesture(const std::shared_ptr<RecentHoldControlling>& controller);
    void startInputMonitor(const std::shared_ptr<RecentHoldControlling>& controller, TimeInterval startedAt,
                           bool observesApplicationChanges);
    bool isFirst(const GesturePtr& gesture) const;
    bool ownsGesture(const GesturePtr& gesture, std::uint64_t panelGeneration, RecentHoldControlling& controller);
    bool replayDeltas(const GesturePtr& gesture, std::uint64_t panelGeneration, RecentHoldControlling& controller);
    void preparationReady(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                          std::uint64_t panelGeneration, double startedAt, bool validationPending);
    void preparationSettled(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                            std::uint64_t panelGeneration);
    void preparationExpired(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                            std::uint64_t panelGeneration, double startedAt);
    bool validateHiddenSource(RecentHoldControlling& controller);
    bool rebaseHiddenGestureIfNeeded(RecentHoldControlling& controller, const GesturePtr& gesture);
    void discardHiddenSource(RecentHoldControlling& controller, const GesturePtr& gesture);
    void endWithFeedback(RecentHoldControlling& controller, bool timedOut);
    void commitReleasedGestureIfReady(const std::shared_ptr<RecentHoldControlling>& controller);
    void activationCompleted(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                             const std::optional<CoordinatedWindowActivation>& activation);

    void schedulePresentation(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                              TimeInterval delay);
    void cancelPresentation();
    void presentPreparedHold(const std::shared_ptr<RecentHoldControlling>& controller, const RecentPanelScope& scope);
    // Presents now when the delay after the preparation start has passed, else when it will have.
    void presentNowOrAfterDelay(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture);
    void installDismissSearchCapture(const std::shared_ptr<RecentHoldControlling>& controller);

    void startReleaseMonitoring(const std::shared_ptr<RecentHoldControlling>& controller, const RecentPanelScope& scope,
                                const GlobalHotkeyEventContext& eventContext);
    void stopReleaseMonitoring();
    void releaseWatchedGesture(const std::shared_ptr<RecentHoldControlling>& controller);
    void registerSessionKeyDownHandlers(const std::shared_ptr<RecentHoldControlling>& controller);
    void stepSelection(std::int64_t delta);

    // Keeps a typing capture waiting for the next all-windows press, which arms it on the keyboard thread.
    void installStandbySearchCapture();
    // Ends the waiting capture, armed or not.
    void releaseStandbySearchCapture();
    // Main thread, once the press that armed the waiting capture has been handled.
    void standbySearchCaptureArmed(const std::shared_ptr<PendingSwitcherSearch>& search);
    // A key went into the capture on the keyboard thread.
    void searchKeyCaptured(const std::shared_ptr<PendingSwitcherSearch>& search);
    void installSearchCapture(const std::shared_ptr<RecentHoldControlling>& controller, const RecentPanelScope& scope);
    void clearSearchCapture(bool preservingSearchSession);
    // Stops capturing and lets the router go of the typing keys.
    void releaseSearchCapture();
    // With no capture of a gesture left: the waiting capture is ready, unarmed, for the next press.
    void waitForNextPress();
    bool enterSearchIfRequested(const std::shared_ptr<RecentHoldControlling>& controller);
    // A key was captured: enters the search, or hands the key to the search already begun.
    void typedKeyCaptured(const std::shared_ptr<RecentHoldControlling>& controller);
    // The search begun from the hold holds the keyboard now, or is gone: stop capturing.
    void endSearchHandOver();

    void recordDiagnostic(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction) const;

    MainExecutor& executor_;
    Dependencies dependencies_;
    const Logger logger_{"SwitcherHold"};

    RecentHoldGestureSequence gestures_;
    Phase phase_ = Phase::idle;
    // The panel of the latest press, which an outside stop hides when this hold showed it.
    std::weak_ptr<RecentHoldControlling> controller_;
    std::optional<std::uint64_t> gesturePanelGeneration_;
    bool sourceSettled_ = false;
    std::optional<WindowSwitcherPreparationResult> sourcePreparation_;
    WindowSwitcherPreparationPhase sourcePhase_ = WindowSwitcherPreparationPhase::readingFocus;
    double sourcePreparationStartedAt_ = 0;
    // The same moment on the executor's clock, from which the presentation delay counts.
    TimeInterval preparationStartedAt_ = 0;
    bool sourceDeadlineExpired_ = false;
    bool needsHiddenRebase_ = false;
    bool wasPresented_ = false;
    bool didRecheckSource_ = false;
    std::optional<TaskHandle<void>> recheckTask_;
    std::optional<ScheduledWork> recheckDeadline_;
    std::uint64_t recheckGeneration_ = 0;

    std::shared_ptr<RecentHoldReleaseMonitoring> releaseMonitor_;
    std::vector<Uuid> sessionKeyDownRegistrationIDs_;
    std::optional<RecentPanelScope> scope_;
    std::vector<HotkeyModifier> modifiers_;

    std::optional<ScheduledWork> presentationWork_;
    std::uint64_t presentationGeneration_ = 0;
    std::uint64_t inputGeneration_ = 0;

    std::shared_ptr<PendingSwitcherSearch> searchInput_;
    std::optional<Uuid> searchInputRegistrationID_;
    // The input generation the capture belongs to.
    std::uint64_t searchInputGeneration_ = 0;
    // The capture waiting for a press, with the hold modifiers it was made for; armed once a press armed it
    // while a gesture was under way to adopt it.
    std::shared_ptr<PendingSwitcherSearch> standbySearch_;
    std::optional<Uuid> standbyRegistrationID_;
    std::vector<HotkeyModifier> standbyModifiers_;
    bool standbyArmed_ = false;
    std::weak_ptr<RecentHoldControlling> searchCaptureController_;
    // The hold became a search, whose panel does not hold the keyboard yet: keys still come through the capture.
    bool searchHandOver_ = false;
};

}  // namespace vindrel
