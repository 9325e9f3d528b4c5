/*
 * Drives the event loop with real time and real threads to check timer order, posting from several
 * threads, deadlines and coroutine tasks. Work is queued first and then carried out while the test
 * thread runs the loop, usually until a condition holds or a time limit passes. Those limits are
 * generous, so they matter only when something hangs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"

using namespace vindrel;

// Timers are queued out of order on purpose. The cancelled one shares its delay of 0.02 with a
// live one, so cancelling must hit exactly one of the two.
TEST(EventLoopExecutorTests, TimersRunInTimeOrderAndCancelledOnesNever) {
    EventLoopExecutor loop;
    std::vector<int> order;
    loop.schedule(0.03, [&] { order.push_back(3); });
    loop.schedule(0.01, [&] { order.push_back(1); });
    auto cancelled = loop.schedule(0.02, [&] { order.push_back(99); });
    loop.schedule(0.02, [&] { order.push_back(2); });
    loop.post([&] { order.push_back(0); });
    cancelled.cancel();
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 4; }, 5));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(EventLoopExecutorTests, PostsFromManyThreadsRunOnceInEachThreadsOrder) {
    EventLoopExecutor loop;
    constexpr int threadCount = 4;
    constexpr int postsPerThread = 10'000;
    // One list per posting thread, filled without a lock; this relies on the callbacks running one
    // at a time on the thread that drives the loop.
    std::vector<std::vector<int>> seen(threadCount);
    std::atomic<int> total{0};
    std::vector<std::thread> posters;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The thread index is captured by value because the loop variable changes while the new
        // thread is running.
        posters.emplace_back([&, thread] {
            for (int index = 0; index < postsPerThread; ++index) {
                loop.post([&, thread, index] {
                    seen[static_cast<std::size_t>(thread)].push_back(index);
                    ++total;
                });
            }
        });
    }
    EXPECT_TRUE(loop.runUntil([&] { return total.load() == threadCount * postsPerThread; }, 30));
    for (auto& poster : posters) poster.join();
    // Drains whatever is left after the threads have ended, so a callback run twice would show up
    // in the count below.
    loop.runUntilIdle();
    EXPECT_EQ(total.load(), threadCount * postsPerThread);
    for (const auto& perThread : seen) {
        ASSERT_EQ(perThread.size(), static_cast<std::size_t>(postsPerThread));
        for (int index = 0; index < postsPerThread; ++index) EXPECT_EQ(perThread[static_cast<std::size_t>(index)], index);
    }
}

TEST(EventLoopExecutorTests, RunUntilStopsAtItsDeadline) {
    EventLoopExecutor loop;
    bool late = false;
    loop.schedule(10, [&] { late = true; });
    const TimeInterval before = loop.clock().now();
    EXPECT_FALSE(loop.runUntil([&] { return late; }, 0.05));
    const TimeInterval waited = loop.clock().now() - before;
    // The lower bound is exact, the upper one loose: it allows for a slow machine but still proves
    // that the 10 second timer was not awaited.
    EXPECT_GE(waited, 0.05);
    EXPECT_LT(waited, 5.0);
    EXPECT_FALSE(late);
}

namespace {
// Answers 42 only if the sleep reports success, so a sleep that was cut short would be visible as
// 0.
Task<int> sleepThenAnswer() {
    const auto slept = co_await sleepFor(0.01);
    co_return slept ? 42 : 0;
}
}  // namespace

TEST(EventLoopExecutorTests, DrivesTasksInRealTime) {
    EventLoopExecutor loop;
    auto task = spawn(loop, sleepThenAnswer());
    EXPECT_TRUE(loop.runUntil([&] { return task.isFinished(); }, 5));
    EXPECT_EQ(task.value(), std::optional<int>(42));
}
