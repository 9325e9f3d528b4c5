#include "VindrelApp/Support/QtMainExecutor.hpp"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <chrono>
#include <cmath>

namespace vindrel {

struct QtMainExecutor::Timed {
    TimeInterval due = 0;
    std::function<void()> work;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

QtMainExecutor::QtMainExecutor(const Clock& clock) : clock_(clock), context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> work) {
    // Queued calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(context_.get(), [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

ScheduledWork QtMainExecutor::schedule(TimeInterval delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A negative or NaN delay means "as soon as possible"; the due time is fixed now, not when the timer starts.
    const TimeInterval safeDelay = delay > 0 ? delay : 0;
    auto timed = std::make_shared<Timed>(Timed{clock_.now() + safeDelay, std::move(work), cancelled});
    QMetaObject::invokeMethod(context_.get(), [this, timed] { arm(timed); }, Qt::QueuedConnection);
    return ScheduledWork(cancelled);
}

void QtMainExecutor::arm(std::shared_ptr<Timed> timed) {
    if (timed->cancelled->load()) return;
    const TimeInterval remaining = timed->due - clock_.now();
    if (!(remaining > 0)) {
        timed->work();
        return;
    }
    // Whole milliseconds, rounded up; a timer that still fires early is armed again for the rest.
    const double milliseconds = std::ceil(std::min(remaining, 86'400.0 * 24) * 1000.0);
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(milliseconds)), Qt::PreciseTimer,
                       context_.get(), [this, timed] { arm(timed); });
}

}  // namespace vindrel
