/*
 * Detects that the modifiers of a held hot key were let go and calls the configured release
 * callback once per start(). start() fixes a baseline, and two routes then look for a release
 * after it: modifier changes pushed by the keyboard router, and a repeating timer that checks the
 * release timeline, or the session's current flags while capture is unavailable. Both routes hop
 * through the delivery queue and meet in deliverRelease(), where the first one wins. A generation
 * number, raised by stop(), makes callbacks from an earlier run do nothing.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/HoldModifierReleaseMonitor.hpp"

#include <limits>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelCore/Domain/History/RecentHoldRelease.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel {

std::shared_ptr<HoldModifierReleaseMonitor> HoldModifierReleaseMonitor::create(Configuration configuration,
                                                                               MainExecutor& executor) {
    // The monitor must be owned by a shared_ptr: its callbacks hold weak_from_this(), which would
    // be empty otherwise, and they would then return without acting.
    return std::shared_ptr<HoldModifierReleaseMonitor>(new HoldModifierReleaseMonitor(std::move(configuration), executor));
}

HoldModifierReleaseMonitor::HoldModifierReleaseMonitor(Configuration configuration, MainExecutor& executor)
    : configuration_(std::move(configuration)), executor_(executor) {
    if (!configuration_.delivery) configuration_.delivery = GlobalHotkeyInputDelivery::shared();
    auto router = configuration_.router;
    // These defaults capture the router itself, not the monitor. Without a router, capture counts
    // as unavailable and the flags read 0, no modifier held.
    if (!configuration_.isCaptureAvailable)
        configuration_.isCaptureAvailable = [router] { return router && router->isCaptureAvailable(); };
    if (!configuration_.latestSnapshot) {
        auto timeline = router ? router->timeline() : ModifierReleaseTimeline::shared();
        configuration_.latestSnapshot = [timeline] {
            // The largest finite time is passed so that no finite time lies after the one asked
            // for.
            return timeline->context(std::numeric_limits<TimeInterval>::max()).releaseSnapshot;
        };
    }
    if (!configuration_.currentFlags)
        configuration_.currentFlags = [router]() -> std::uint64_t { return router ? router->sessionModifierFlags() : 0; };
}

HoldModifierReleaseMonitor::~HoldModifierReleaseMonitor() { stop(); }

void HoldModifierReleaseMonitor::start() {
    // Must come before the generation is read below, because stop() raises it.
    stop();
    hasReleased_ = false;
    baseline_ = configuration_.eventContext
                    ? *configuration_.eventContext
                    : GlobalHotkeyEventContext{configuration_.latestSnapshot(), executor_.clock().now(), true};

    const std::uint64_t generation = generation_;
    std::weak_ptr<HoldModifierReleaseMonitor> weakSelf = weak_from_this();
    if (configuration_.router) {
        // On the tap thread: only hand the change to the main thread.
        routerRegistrationID_ = configuration_.router->registerModifierFlagsChanged(
            [weakSelf, generation, delivery = configuration_.delivery](std::uint64_t flags, TimeInterval time) {
                if (!delivery) return;
                delivery->enqueue([weakSelf, generation, flags, time] {
                    auto self = weakSelf.lock();
                    if (!self || self->generation_ != generation || !self->baseline_) return;
                    // A change older than the baseline belongs to the time before this hold: with
                    // a baseline at 10.0, one at 9.9 is dropped and one at 10.0 counts.
                    if (time < self->baseline_->eventTime || self->hasReleased_) return;
                    if (self->shouldTriggerRelease(flags)) self->deliverRelease(time, "event tap");
                });
            });
    }
    scheduleTick();
}

void HoldModifierReleaseMonitor::scheduleTick() {
    const std::uint64_t generation = generation_;
    fallbackTimer_ = executor_.schedule(checkInterval, [weakSelf = weak_from_this(), generation] {
        auto self = weakSelf.lock();
        if (!self || self->generation_ != generation) return;
        self->checkCurrentState();
        // The check may have led to stop() or start(). A new run has its own tick, which
        // scheduling here would replace.
        if (self->generation_ == generation) self->scheduleTick();
    });
}

void HoldModifierReleaseMonitor::stop() {
    // Unregistering alone is not enough: the router runs handlers outside its lock, so one may
    // still enqueue a change. A callback made under generation 5 now finds 6 and returns.
    ++generation_;
    baseline_.reset();
    if (routerRegistrationID_) {
        if (configuration_.router) configuration_.router->unregisterModifierFlagsChanged(*routerRegistrationID_);
        routerRegistrationID_.reset();
    }
    fallbackTimer_.cancel();
    fallbackTimer_ = ScheduledWork();
}

void HoldModifierReleaseMonitor::checkCurrentState() {
    // An invalid baseline switches off both timer checks; changes pushed by the router are still
    // judged.
    if (hasReleased_ || !baseline_ || !baseline_->isValid) return;
    if (!configuration_.delivery) return;
    const std::uint64_t generation = generation_;
    std::weak_ptr<HoldModifierReleaseMonitor> weakSelf = weak_from_this();

    if (!configuration_.isCaptureAvailable()) {
        const std::uint64_t flags = configuration_.currentFlags();
        configuration_.delivery->enqueue([weakSelf, generation, flags] {
            auto self = weakSelf.lock();
            // Everything is checked again because the monitor may have been stopped, restarted or
            // released between enqueueing and running.
            if (!self || self->generation_ != generation || !self->baseline_ || self->hasReleased_) return;
            if (self->shouldTriggerRelease(flags)) self->deliverRelease(std::nullopt, "state fallback");
        });
        return;
    }

    const auto holdModifiers = RecentHoldRelease::holdModifiers(configuration_.hotkeyDescription,
                                                                configuration_.fallbackHotkeyDescription);
    const auto latest = configuration_.latestSnapshot();
    if (!latest.containsRelease(baseline_->releaseSnapshot, holdModifiers)) return;
    configuration_.delivery->enqueue([weakSelf, generation] {
        auto self = weakSelf.lock();
        if (!self || self->generation_ != generation || !self->baseline_) return;
        self->deliverRelease(std::nullopt, "event timeline");
    });
}

bool HoldModifierReleaseMonitor::shouldTriggerRelease(std::uint64_t flags) const {
    using KeyboardModifierFlags::isHeld;
    return RecentHoldRelease::shouldTriggerRelease(
        configuration_.hotkeyDescription, configuration_.fallbackHotkeyDescription, isHeld(flags, HotkeyModifier::command),
        isHeld(flags, HotkeyModifier::control), isHeld(flags, HotkeyModifier::option), isHeld(flags, HotkeyModifier::shift));
}

void HoldModifierReleaseMonitor::deliverRelease(std::optional<TimeInterval> eventTime, std::string_view source) {
    if (hasReleased_) return;
    // Set before the callback runs, so that a second route, or a re-entrant call, cannot report
    // the same hold twice.
    hasReleased_ = true;
    // Only the router's route has an event time, so only it records a lag: an event at 12.50
    // handled at 12.53 gives 0.03 seconds.
    if (eventTime) SwitcherPerformanceTelemetry::recordHoldReleaseMain(source, executor_.clock().now() - *eventTime);
    logger_.info("Hold modifier release detected via " + std::string(source));
    // Kept last: the callback may call stop() or start(), and no state is touched after it.
    if (configuration_.release) configuration_.release();
}

}  // namespace vindrel
