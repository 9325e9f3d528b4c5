#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// A real-time main executor without Qt, for X11 tests, benchmarks and tools: posted work and timers run on
// the thread that calls one of the run functions; other threads wake it through an eventfd.
class EventLoopExecutor final : public MainExecutor {
public:
    explicit EventLoopExecutor(const Clock& clock = SystemClock::shared());
    ~EventLoopExecutor() override;
    EventLoopExecutor(const EventLoopExecutor&) = delete;
    EventLoopExecutor& operator=(const EventLoopExecutor&) = delete;

    void post(std::function<void()> work) override;
    ScheduledWork schedule(TimeInterval delay, std::function<void()> work) override;
    const Clock& clock() const override { return clock_; }

    // Runs work until the predicate holds (checked after each piece of work and on every wake-up) or the
    // timeout passes; returns whether the predicate held.
    bool runUntil(const std::function<bool()>& predicate, TimeInterval timeout);
    // Runs work for the given time.
    void runFor(TimeInterval seconds);
    // Runs what is due now, including work that it posts, without waiting.
    void runUntilIdle();

    // Calls `onReadable` on the loop's thread whenever the descriptor has data to read.
    std::uint64_t watchReadable(int fd, std::function<void()> onReadable);
    void unwatch(std::uint64_t id);

private:
    struct Timer {
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Watch {
        int fd;
        std::function<void()> onReadable;
    };
    using TimerKey = std::pair<TimeInterval, std::uint64_t>;

    // Runs one round: posted work, then due timers. Returns whether anything ran.
    bool runReadyWork(const std::function<bool()>& predicate, bool& satisfied);
    void wait(TimeInterval until);
    void wake();

    const Clock& clock_;
    int eventFd_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerKey, Timer> timers_;
    std::uint64_t nextOrder_ = 0;
    std::atomic<bool> sleeping_{false};
    // One wake-up per sleep is enough, however many threads post meanwhile.
    std::atomic<bool> wakeSent_{false};
    std::map<std::uint64_t, Watch> watches_;
    std::uint64_t nextWatch_ = 1;
};

}  // namespace vindrel
