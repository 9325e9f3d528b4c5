/*
 * Runs posted and delayed work on a clock that moves only when told to. Waiting items sit in a map
 * keyed by due time and then by a running number, so its first entry is the next to run. advance()
 * and runUntilIdle() both call runNextDue() until nothing is due within their limit; it takes one
 * item out under the lock and runs it with the lock released, so work may post, schedule or cancel
 * more.
 */
#include "VindrelCore/Support/MainExecutor.hpp"

#include <algorithm>

namespace vindrel {

ManualExecutor::ManualExecutor(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

ManualExecutor::~ManualExecutor() {
    // Dropping work can post more (a task's frames let go of what they held); drop in rounds until none is left.
    for (;;) {
        // Declared outside the locked block, so the work is destroyed after the lock is released
        // and its destructors can post.
        std::map<Key, Item> dropped;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return;
            dropped.swap(items_);
        }
    }
}

void ManualExecutor::post(std::function<void()> work) { schedule(0, std::move(work)); }

ScheduledWork ManualExecutor::schedule(TimeInterval delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A negative or NaN delay means "as soon as possible".
    const TimeInterval safeDelay = delay > 0 ? delay : 0;
    std::lock_guard lock(mutex_);
    items_.emplace(Key{clock_->now() + safeDelay, nextOrder_++}, Item{std::move(work), cancelled});
    return ScheduledWork(cancelled);
}

bool ManualExecutor::runNextDue(TimeInterval limit) {
    Item next;
    TimeInterval due = 0;
    {
        std::lock_guard lock(mutex_);
        for (;;) {
            auto earliest = items_.begin();
            if (earliest == items_.end()) return false;
            // Cancelled items go before the limit is checked, so they never move the clock or
            // count as run.
            if (earliest->second.cancelled->load()) {
                items_.erase(earliest);
                continue;
            }
            if (earliest->first.first > limit) return false;
            due = earliest->first.first;
            next = std::move(earliest->second);
            items_.erase(earliest);
            break;
        }
    }
    // Overdue work runs at the current time; the clock is never set back.
    if (due > clock_->now()) clock_->setNow(due);
    if (!next.cancelled->load()) next.work();
    return true;
}

void ManualExecutor::advance(TimeInterval by) {
    const TimeInterval target = clock_->now() + (by > 0 ? by : 0);
    while (runNextDue(target)) {
    }
    // Covers the time after the last item: advance(5) from 10 with work due at 12 runs it at 12,
    // then ends at 15.
    if (target > clock_->now()) clock_->setNow(target);
}

void ManualExecutor::runUntilIdle() {
    while (runNextDue(clock_->now())) {
    }
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [](const auto& entry) { return !entry.second.cancelled->load(); }));
}

std::optional<TimeInterval> ManualExecutor::nextDueTime() const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, item] : items_) {
        if (!item.cancelled->load()) return key.first;
    }
    return std::nullopt;
}

}  // namespace vindrel
