#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// Merges signals from any thread into one handler run on the main executor: however many arrive before the
// handler runs, it runs once, and a signal that arrives while it runs schedules the next run.
class CoalescingSignal : public std::enable_shared_from_this<CoalescingSignal> {
public:
    // The executor must outlive the signal's pending runs.
    static std::shared_ptr<CoalescingSignal> create(MainExecutor& executor, std::function<void()> handler);
    CoalescingSignal(const CoalescingSignal&) = delete;
    CoalescingSignal& operator=(const CoalescingSignal&) = delete;

    // Any thread; lock-free.
    void signal();
    // No handler runs after this returns on the main thread; later signals do nothing.
    void cancel();

private:
    CoalescingSignal(MainExecutor& executor, std::function<void()> handler);
    void run();

    MainExecutor& executor_;
    std::function<void()> handler_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> cancelled_{false};
};

}  // namespace vindrel
