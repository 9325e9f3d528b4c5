#include "VindrelCore/Support/MainExecutor.hpp"

#include <algorithm>

namespace vindrel {

ManualExecutor::ManualExecutor(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

void ManualExecutor::post(std::function<void()> work) { schedule(0, std::move(work)); }

ScheduledWork ManualExecutor::schedule(TimeInterval delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A negative or NaN delay means "as soon as possible".
    const TimeInterval safeDelay = delay > 0 ? delay : 0;
    std::lock_guard lock(mutex_);
    items_.push_back(Item{clock_->now() + safeDelay, nextOrder_++, std::move(work), cancelled});
    return ScheduledWork(cancelled);
}

bool ManualExecutor::runNextDue(TimeInterval limit) {
    Item next;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(items_, [](const Item& item) { return item.cancelled->load(); });
        auto earliest = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (earliest == items_.end() || earliest->due > limit) return false;
        next = std::move(*earliest);
        items_.erase(earliest);
    }
    if (next.due > clock_->now()) clock_->setNow(next.due);
    if (!next.cancelled->load()) next.work();
    return true;
}

void ManualExecutor::advance(TimeInterval by) {
    const TimeInterval target = clock_->now() + (by > 0 ? by : 0);
    while (runNextDue(target)) {
    }
    if (target > clock_->now()) clock_->setNow(target);
}

void ManualExecutor::runUntilIdle() {
    while (runNextDue(clock_->now())) {
    }
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [](const Item& item) { return !item.cancelled->load(); }));
}

}  // namespace vindrel
