/*
 * Runs one asynchronous step beside two timers and turns its progress into callbacks. start()
 * stores the callbacks, sets the timers and spawns runPreparation(), which awaits the step and
 * hands over to finish(); the two deadline functions report on a step that is late. The generation
 * counter ties these together: cancel() raises it, and the timers and the task compare the number
 * they were given before they touch the run's state.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparation.hpp"

#include <cmath>
#include <utility>

namespace vindrel {

std::shared_ptr<RecentHoldPreparation> RecentHoldPreparation::make(MainExecutor& executor, TimeInterval deadline,
                                                                   TimeInterval commitDeadline) {
    return std::shared_ptr<RecentHoldPreparation>(new RecentHoldPreparation(executor, deadline, commitDeadline));
}

RecentHoldPreparation::RecentHoldPreparation(MainExecutor& executor, TimeInterval deadline,
                                             TimeInterval commitDeadline)
    : executor_(executor), deadline_(deadline), commitDeadline_(commitDeadline) {}

// The timers would find the object gone anyway; cancelled, they leave the executor's queue at once.
RecentHoldPreparation::~RecentHoldPreparation() { stopTimers(); }

void RecentHoldPreparation::start(const PreparationStep& prepare, ReadyCallback ready, std::function<void()> settled,
                                  std::function<void()> expired) {
    // cancel() also clears the callbacks, so the new ones are stored after it, and the generation
    // read below belongs to this run alone.
    cancel();
    ready_ = std::move(ready);
    settled_ = std::move(settled);
    expired_ = std::move(expired);
    const std::uint64_t generation = generation_;
    deadlineWork_ = scheduleDeadline(deadline_, &RecentHoldPreparation::deadlinePassed);
    commitDeadlineWork_ = scheduleDeadline(commitDeadline_, &RecentHoldPreparation::commitDeadlinePassed);
    task_ = spawn(executor_, runPreparation(weak_from_this(), generation, prepare()),
                  SpawnOptions{.owner = std::weak_ptr<const void>(weak_from_this()), .label = "hold source preparation"});
}

ScheduledWork RecentHoldPreparation::scheduleDeadline(TimeInterval delay,
                                                      void (*passed)(RecentHoldPreparation&)) {
    // An infinite or NaN delay gives an empty work item, which switches that one deadline off.
    if (!std::isfinite(delay)) return ScheduledWork{};
    return executor_.schedule(delay, [weakSelf = weak_from_this(), generation = generation_, passed] {
        const auto self = weakSelf.lock();
        if (self && self->generation_ == generation) passed(*self);
    });
}

void RecentHoldPreparation::deadlinePassed(RecentHoldPreparation& self) {
    self.deadlineWork_.reset();
    // Taken out before the call, so that finish() finds nothing left to call and the callback may
    // itself start a new run.
    const ReadyCallback ready = std::exchange(self.ready_, nullptr);
    // task_ is set until the step ends. With the default deadlines a step of 0.3 s gives
    // ready(true) at 0.18 s and settled at 0.3 s, and expired is not called.
    if (ready) ready(self.task_.has_value());
}

void RecentHoldPreparation::commitDeadlinePassed(RecentHoldPreparation& self) {
    // Past the commit deadline only a step that is still running expires.
    if (!self.task_) return;
    self.commitDeadlineWork_.reset();
    const std::function<void()> expired = std::exchange(self.expired_, nullptr);
    if (expired) expired();
}

Task<void> RecentHoldPreparation::runPreparation(std::weak_ptr<RecentHoldPreparation> weakSelf,
                                                 std::uint64_t generation, Task<void> step) {
    {
        // The strong reference ends with this block, so waiting for the step does not keep the
        // object alive.
        const auto self = weakSelf.lock();
        if (!self || currentStopToken().stop_requested() || self->generation_ != generation) co_return;
    }
    co_await std::move(step);
    const auto self = weakSelf.lock();
    if (!self || currentStopToken().stop_requested() || self->generation_ != generation) co_return;
    self->finish(generation);
}

void RecentHoldPreparation::finish(std::uint64_t generation) {
    // Cleared first, so isPreparing() already answers false inside the callbacks.
    task_.reset();
    stopTimers();
    expired_ = nullptr;
    const std::function<void()> settled = std::exchange(settled_, nullptr);
    const ReadyCallback ready = std::exchange(ready_, nullptr);
    if (ready) ready(false);
    // The ready callback may have cancelled or restarted: then this run is over and settles nothing.
    if (generation_ == generation && settled) settled();
}

void RecentHoldPreparation::stopTimers() {
    if (deadlineWork_) deadlineWork_->cancel();
    deadlineWork_.reset();
    if (commitDeadlineWork_) commitDeadlineWork_->cancel();
    commitDeadlineWork_.reset();
}

void RecentHoldPreparation::cancel() {
    ++generation_;
    if (task_) task_->cancel();
    task_.reset();
    stopTimers();
    ready_ = nullptr;
    settled_ = nullptr;
    expired_ = nullptr;
}

}  // namespace vindrel
