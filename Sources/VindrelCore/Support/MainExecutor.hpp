#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <utility>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// A handle to scheduled work; cancel() keeps it from running if it has not run yet.
class ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() const {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(); }
    bool isValid() const { return static_cast<bool>(cancelled_); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The main thread's queue: all state of the application lives there.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    // Runs the work soon, after work posted earlier. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs the work once the delay has passed on the executor's clock (at once for a delay that is zero,
    // negative or NaN, after work posted earlier). Safe from any thread.
    virtual ScheduledWork schedule(TimeInterval delay, std::function<void()> work) = 0;
    virtual const Clock& clock() const = 0;
};

// A main executor driven by a test: nothing runs until the test advances it.
class ManualExecutor final : public MainExecutor {
public:
    explicit ManualExecutor(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>());
    // Work still waiting is dropped; work that dropping it posts is dropped too.
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void post(std::function<void()> work) override;
    ScheduledWork schedule(TimeInterval delay, std::function<void()> work) override;
    const Clock& clock() const override { return *clock_; }
    ManualClock& manualClock() { return *clock_; }
    std::shared_ptr<ManualClock> sharedClock() const { return clock_; }

    // Moves the clock forward, running everything that falls due in time order (first in, first out
    // among equal times) at its own time; work scheduled meanwhile runs too when it falls due.
    void advance(TimeInterval by);
    // Runs everything due now, including work that running work posts.
    void runUntilIdle();
    // Work waiting that is not cancelled.
    std::size_t pendingCount() const;
    // The due time of the earliest waiting work that is not cancelled.
    std::optional<TimeInterval> nextDueTime() const;

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    using Key = std::pair<TimeInterval, std::uint64_t>;
    bool runNextDue(TimeInterval limit);

    std::shared_ptr<ManualClock> clock_;
    mutable std::mutex mutex_;
    std::map<Key, Item> items_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace vindrel
