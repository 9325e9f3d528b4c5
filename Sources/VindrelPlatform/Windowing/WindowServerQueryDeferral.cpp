/*
 * Decides when a window-server read may run, using a set of lease identifiers and two deadlines on
 * one clock. begin() adds a lease and hands back an object whose end calls release(), which starts
 * the tail once the set is empty. shouldDefer() answers for this instant, while waitUntilAllowed()
 * polls nextWaitStep() until it may proceed or its task is cancelled.
 */
#include "VindrelPlatform/Windowing/WindowServerQueryDeferral.hpp"

namespace vindrel {

std::shared_ptr<WindowServerQueryDeferral> WindowServerQueryDeferral::make(TimeInterval releaseTail,
                                                                           TimeInterval maximumTailWait, Uptime uptime) {
    return std::shared_ptr<WindowServerQueryDeferral>(
        new WindowServerQueryDeferral(releaseTail, maximumTailWait, std::move(uptime)));
}

WindowServerQueryDeferral::WindowServerQueryDeferral(TimeInterval releaseTail, TimeInterval maximumTailWait,
                                                     Uptime uptime)
    : releaseTail_(releaseTail), maximumTailWait_(maximumTailWait), uptime_(std::move(uptime)) {}

WindowServerQueryDeferralLease WindowServerQueryDeferral::begin() {
    const Uuid lease = Uuid::random();
    {
        // With a clock at 10.0 the first lease sets the deadline to 10.25; a second at 10.1 leaves
        // it there.
        std::lock_guard guard(lock_);
        // A lease joining a run in progress does not move the run's deadline.
        if (leases_.empty()) deadline_ = uptime_() + holdLimit;
        leases_.insert(lease);
    }
    return WindowServerQueryDeferralLease([self = shared_from_this(), lease] { self->release(lease); });
}

void WindowServerQueryDeferral::release(const Uuid& lease) {
    std::lock_guard guard(lock_);
    leases_.erase(lease);
    // The tail counts from the last release, even when the hold limit had already let reads
    // through.
    if (leases_.empty()) releaseTailDeadline_ = uptime_() + releaseTail_;
}

bool WindowServerQueryDeferral::shouldDefer() const {
    std::lock_guard guard(lock_);
    const TimeInterval now = uptime_();
    return leases_.empty() ? releaseTailDeadline_ > now : deadline_ > now;
}

WindowServerQueryDeferral::WaitStep WindowServerQueryDeferral::nextWaitStep(TimeInterval startedAt) const {
    std::lock_guard guard(lock_);
    const TimeInterval now = uptime_();
    // Held leases wait for their run's deadline only; the cap on this wait applies to the tail alone.
    if (!leases_.empty()) return deadline_ > now ? WaitStep::sleep : WaitStep::proceed;
    // A wait begun at 10.0 with a cap of 0.25 proceeds at 10.25, though later releases may have
    // moved the tail further.
    if (releaseTailDeadline_ > now && startedAt + maximumTailWait_ > now) return WaitStep::sleep;
    return WaitStep::proceed;
}

Task<bool> WindowServerQueryDeferral::waitUntilAllowed(std::shared_ptr<WindowServerQueryDeferral> deferral) {
    const TimeInterval startedAt = deferral->uptime_();
    for (;;) {
        // Checked before the deadlines, so a cancelled task gets false even when reads are
        // allowed.
        if (currentStopToken().stop_requested()) co_return false;
        if (deferral->nextWaitStep(startedAt) == WaitStep::proceed) co_return true;
        const auto slept = co_await sleepFor(pollInterval);
        if (!slept) co_return false;
    }
}

}  // namespace vindrel
