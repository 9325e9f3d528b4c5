#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
    // Runs the work once the delay has passed on the executor's clock. Safe from any thread.
    virtual ScheduledWork schedule(TimeInterval delay, std::function<void()> work) = 0;
    virtual const Clock& clock() const = 0;
};

// A main executor driven by a test: nothing runs until the test advances it.
class ManualExecutor final : public MainExecutor {
public:
    explicit ManualExecutor(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>());

    void post(std::function<void()> work) override;
    ScheduledWork schedule(TimeInterval delay, std::function<void()> work) override;
    const Clock& clock() const override { return *clock_; }
    ManualClock& manualClock() { return *clock_; }

    // Moves the clock forward, running everything that falls due in time order (first in, first out
    // among equal times) at its own time; work scheduled meanwhile runs too when it falls due.
    void advance(TimeInterval by);
    // Runs everything due now, including work that running work posts.
    void runUntilIdle();
    // Work waiting that is not cancelled.
    std::size_t pendingCount() const;

private:
    struct Item {
        TimeInterval due;
        std::uint64_t order;
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    bool runNextDue(TimeInterval limit);

    std::shared_ptr<ManualClock> clock_;
    mutable std::mutex mutex_;
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace vindrel
