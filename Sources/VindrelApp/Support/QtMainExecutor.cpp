#include "VindrelApp/Support/QtMainExecutor.hpp"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <chrono>
#include <cmath>
#include <deque>
#include <unordered_set>

namespace vindrel {

struct QtMainExecutor::Timed {
    TimeInterval due = 0;
    std::function<void()> work;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

struct QtMainExecutor::Pending {
    std::mutex mutex;
    bool closed = false;
    std::deque<std::function<void()>> posted;
    std::unordered_set<std::shared_ptr<Timed>> timed;

    // The next posted work, taken out under the lock and run outside it.
    std::function<void()> takePosted() {
        const std::lock_guard lock(mutex);
        if (posted.empty()) return {};
        std::function<void()> work = std::move(posted.front());
        posted.pop_front();
        return work;
    }

    bool contains(const std::shared_ptr<Timed>& entry) {
        const std::lock_guard lock(mutex);
        return timed.contains(entry);
    }

    std::function<void()> takeTimed(const std::shared_ptr<Timed>& entry) {
        const std::lock_guard lock(mutex);
        if (timed.erase(entry) == 0) return {};
        return std::move(entry->work);
    }
};

QtMainExecutor::QtMainExecutor(const Clock& clock)
    : clock_(clock), pending_(std::make_shared<Pending>()), context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() {
    // What is left is dropped here, on the GUI thread and outside every lock; work dropped this way may post again,
    // which a closed executor drops at once.
    std::deque<std::function<void()>> posted;
    std::unordered_set<std::shared_ptr<Timed>> timed;
    {
        const std::lock_guard lock(pending_->mutex);
        pending_->closed = true;
        posted.swap(pending_->posted);
        timed.swap(pending_->timed);
    }
    posted.clear();
    for (const auto& entry : timed) entry->work = nullptr;
    timed.clear();
    context_.reset();
}

void QtMainExecutor::post(std::function<void()> work) {
    {
        const std::lock_guard lock(pending_->mutex);
        if (pending_->closed) return;
        pending_->posted.push_back(std::move(work));
    }
    // One queued call per post: queued calls to one receiver are delivered in the order they were posted.
    const std::weak_ptr<Pending> weakPending = pending_;
    QMetaObject::invokeMethod(
        context_.get(),
        [weakPending] {
            const std::shared_ptr<Pending> pending = weakPending.lock();
            if (!pending) return;
            if (std::function<void()> next = pending->takePosted()) next();
        },
        Qt::QueuedConnection);
}

ScheduledWork QtMainExecutor::schedule(TimeInterval delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A negative or NaN delay means "as soon as possible"; the due time is fixed now, not when the timer starts.
    const TimeInterval safeDelay = delay > 0 ? delay : 0;
    auto timed = std::make_shared<Timed>(Timed{clock_.now() + safeDelay, std::move(work), cancelled});
    {
        const std::lock_guard lock(pending_->mutex);
        if (pending_->closed) return ScheduledWork(cancelled);
        pending_->timed.insert(timed);
    }
    const std::weak_ptr<Timed> weakTimed = timed;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, weakTimed] {
            if (const std::shared_ptr<Timed> entry = weakTimed.lock()) arm(entry);
        },
        Qt::QueuedConnection);
    return ScheduledWork(cancelled);
}

void QtMainExecutor::arm(const std::shared_ptr<Timed>& timed) {
    if (!pending_->contains(timed)) return;
    if (timed->cancelled->load()) {
        pending_->takeTimed(timed);
        return;
    }
    const TimeInterval remaining = timed->due - clock_.now();
    if (!(remaining > 0)) {
        if (std::function<void()> work = pending_->takeTimed(timed)) work();
        return;
    }
    // Whole milliseconds, rounded up; a timer that still fires early is armed again for the rest.
    const double milliseconds = std::ceil(std::min(remaining, 86'400.0 * 24) * 1000.0);
    const std::weak_ptr<Timed> weakTimed = timed;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(milliseconds)), Qt::PreciseTimer,
                       context_.get(), [this, weakTimed] {
                           if (const std::shared_ptr<Timed> entry = weakTimed.lock()) arm(entry);
                       });
}

}  // namespace vindrel
