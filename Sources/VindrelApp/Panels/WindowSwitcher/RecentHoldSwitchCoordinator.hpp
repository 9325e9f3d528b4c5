#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentHoldControlling.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldGestureSequence.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparation.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// Drives hold-to-switch: the first press starts a hidden preparation of the recent-windows source, further
// presses step the selection, the panel appears only when the hold lasts past a short delay after the
// preparation started, and letting go activates the selection (hidden when the hold was quick). Every
// deferred step is bound to its gesture and the panel's generation, so stale work does nothing.
// Main thread only; shared ownership, as its callbacks hold it weakly.
class RecentHoldSwitchCoordinator : public std::enable_shared_from_this<RecentHoldSwitchCoordinator> {
public:
    enum class Phase { idle, preparing, ready, activating };
    // The hold modifiers of a scope's shortcut.
    using HoldModifiers = std::function<std::vector<HotkeyModifier>(const RecentPanelScope&)>;

    static constexpr TimeInterval presentationDelay = 0.12;
    // A rejected hidden source may be revalidated only this long after its preparation started.
    static constexpr TimeInterval revalidationWindow = 0.5;

    // `sourceUptime` times the preparation; `executor` runs the delayed presentation.
    static std::shared_ptr<RecentHoldSwitchCoordinator> make(MainExecutor& executor,
                                                             std::function<double()> sourceUptime,
                                                             std::shared_ptr<RecentHoldPreparation> preparation,
                                                             HoldModifiers holdModifiers);
    RecentHoldSwitchCoordinator(const RecentHoldSwitchCoordinator&) = delete;
    RecentHoldSwitchCoordinator& operator=(const RecentHoldSwitchCoordinator&) = delete;

    // One shortcut press: starts a gesture, advances it or queues a new one.
    void beginOrAdvance(const std::shared_ptr<RecentHoldControlling>& controller, std::int64_t initialDelta,
                        const RecentPanelScope& proposedScope, const GlobalHotkeyEventContext& eventContext,
                        std::optional<std::uint32_t> currentDisplayID);
    // The watched gesture's modifiers were let go.
    void modifiersReleased();
    // Ends the hold; a panel this hold showed is hidden too.
    void stop(bool preservingSearchSession);

    Phase phase() const { return phase_; }
    const RecentHoldGestureSequence& gestures() const { return gestures_; }

private:
    using GesturePtr = std::shared_ptr<RecentHoldGestureSequence::Gesture>;

    RecentHoldSwitchCoordinator(MainExecutor& executor, std::function<double()> sourceUptime,
                                std::shared_ptr<RecentHoldPreparation> preparation, HoldModifiers holdModifiers);

    static Task<void> runPreparation(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                     std::weak_ptr<RecentHoldControlling> weakController, GesturePtr gesture,
                                     std::uint64_t panelGeneration);

    static Task<void> runRecheck(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                 std::weak_ptr<RecentHoldControlling> weakController, GesturePtr gesture,
                                 std::uint64_t panelGeneration, std::uint64_t generation,
                                 WindowSwitcherPreparationResult preparation, WindowIdentity selected);
    // Ends a running revalidation and its deadline; whichever ends first calls this for the other.
    void cancelRecheck();

    void startCurrentGesture(const std::shared_ptr<RecentHoldControlling>& controller);
    bool isFirst(const GesturePtr& gesture) const;
    bool ownsGesture(const GesturePtr& gesture, std::uint64_t panelGeneration, RecentHoldControlling& controller);
    bool replayDeltas(const GesturePtr& gesture, std::uint64_t panelGeneration, RecentHoldControlling& controller);
    void preparationReady(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                          std::uint64_t panelGeneration, double startedAt, bool validationPending);
    void preparationSettled(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                            std::uint64_t panelGeneration);
    void preparationExpired(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture);
    bool validateHiddenSource(RecentHoldControlling& controller);
    bool rebaseHiddenGestureIfNeeded(RecentHoldControlling& controller, const GesturePtr& gesture);
    void endWithFeedback(RecentHoldControlling& controller, bool timedOut);
    void commitReleasedGestureIfReady(const std::shared_ptr<RecentHoldControlling>& controller);
    void activationCompleted(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture);
    void schedulePresentation(const std::shared_ptr<RecentHoldControlling>& controller, const GesturePtr& gesture,
                              TimeInterval delay);
    void cancelPresentation();
    void presentPreparedHold(RecentHoldControlling& controller);

    MainExecutor& executor_;
    std::function<double()> sourceUptime_;
    std::shared_ptr<RecentHoldPreparation> preparation_;
    HoldModifiers holdModifiers_;

    RecentHoldGestureSequence gestures_;
    Phase phase_ = Phase::idle;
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
    std::optional<ScheduledWork> presentationWork_;
    std::uint64_t presentationGeneration_ = 0;
};

}  // namespace vindrel
