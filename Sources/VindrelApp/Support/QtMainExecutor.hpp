#pragma once

#include <memory>
#include <mutex>

#include "VindrelCore/Support/MainExecutor.hpp"

class QObject;

namespace vindrel {

// The application's main executor on Qt's event loop: posts are queued events delivered in order, delays are
// precise timers on the thread that owns the executor (the GUI thread). Work never runs before it is due, and
// work whose handle was cancelled never runs.
class QtMainExecutor final : public MainExecutor {
public:
    // Create on the GUI thread, after the application object.
    explicit QtMainExecutor(const Clock& clock = SystemClock::shared());
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> work) override;
    ScheduledWork schedule(TimeInterval delay, std::function<void()> work) override;
    const Clock& clock() const override { return clock_; }

private:
    struct Timed;
    struct Pending;
    void arm(const std::shared_ptr<Timed>& timed);

    const Clock& clock_;
    // The work itself lives here, not in Qt's event queue: a task can own the last reference to objects whose
    // destructors use that queue, and Qt destroys queued events left at exit while holding the queue's lock.
    std::shared_ptr<Pending> pending_;
    // Lives on the GUI thread; queued calls to it run there. Destroyed with the executor, dropping what is left.
    std::unique_ptr<QObject> context_;
};

}  // namespace vindrel
