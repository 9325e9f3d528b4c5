/*
 * Checks the order in which work and notifications are delivered. ManualExecutor runs queued
 * callbacks on the calling thread, and its clock moves only through advance, so each expectation
 * holds without real waiting. SerialWorker is tried both in its default mode, joined through
 * submitAndWait, and in inline mode. NotificationCenter calls observers in the order they were
 * added and keeps each one only as long as its token lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"

using namespace vindrel;

TEST(ManualExecutorTests, RunsDueWorkInTimeOrderFirstInFirstOutAndSkipsCancelled) {
    ManualExecutor executor;
    const TimeInterval start = executor.clock().now();
    std::vector<std::string> ran;
    executor.schedule(0.2, [&] { ran.push_back("b@0.2"); });
    executor.schedule(0.1, [&] { ran.push_back("a@0.1"); });
    executor.schedule(0.2, [&] { ran.push_back("c@0.2"); });
    auto cancelled = executor.schedule(0.15, [&] { ran.push_back("cancelled"); });
    executor.post([&] {
        ran.push_back("posted");
        executor.schedule(0.05, [&] { ran.push_back("nested@0.05"); });
    });
    cancelled.cancel();
    // Five entries were queued and one was cancelled, so four count: cancelled work leaves the
    // count at once, not when its time comes.
    EXPECT_EQ(executor.pendingCount(), 4u);

    // The posted callback runs first, at the start time, so its nested work falls due at +0.05 and
    // still fits into this same advance, ahead of "a" at +0.1.
    executor.advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "nested@0.05", "a@0.1"}));
    EXPECT_DOUBLE_EQ(executor.clock().now(), start + 0.1);

    // This stops at +0.1999, just short of the two entries due at +0.2.
    executor.advance(0.0999);
    EXPECT_EQ(ran.size(), 3u);
    executor.advance(0.0001);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "nested@0.05", "a@0.1", "b@0.2", "c@0.2"}));
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(ManualExecutorTests, WorkSeesTheClockAtItsOwnDueTime) {
    ManualExecutor executor;
    const TimeInterval start = executor.clock().now();
    TimeInterval seen = 0;
    executor.schedule(0.3, [&] { seen = executor.clock().now(); });
    // One jump over several due times must still stop the clock at each of them: the callback
    // reads start + 0.3, not start + 1.
    executor.advance(1);
    EXPECT_DOUBLE_EQ(seen, start + 0.3);
    EXPECT_DOUBLE_EQ(executor.clock().now(), start + 1);

    int posted = 0;
    executor.post([&] { executor.post([&] { ++posted; }); ++posted; });
    executor.runUntilIdle();
    EXPECT_EQ(posted, 2);
}

TEST(SerialWorkerTests, RunsInSubmissionOrderAndWaitsInOrder) {
    SerialWorker worker("test-worker");
    std::vector<int> order;
    // The loop index is captured by value because the job may run after the loop has moved on.
    for (int i = 0; i < 100; ++i) worker.submit([&order, i] { order.push_back(i); });
    // Waiting for this last job also orders the worker's writes to the vector before the plain
    // reads below.
    const std::size_t seen = worker.submitAndWait([&] { return order.size(); });
    EXPECT_EQ(seen, 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);

    SerialWorker inlineWorker("inline", SerialWorker::Mode::inlineOnCaller);
    int value = 0;
    inlineWorker.submit([&] { value = 5; });
    EXPECT_EQ(value, 5);
}

TEST(NotificationCenterTests, DeliversInRegistrationOrderUntilTheTokenGoes) {
    auto center = NotificationCenter::create();
    std::vector<std::string> calls;
    int sender = 0;
    auto first = center->addObserver("Changed", nullptr, [&](const Notification&) { calls.push_back("first"); });
    auto second = center->addObserver("Changed", &sender, [&](const Notification&) { calls.push_back("second"); });
    auto other = center->addObserver("Other", nullptr, [&](const Notification&) { calls.push_back("other"); });

    // A null sender filter matches both posts, while the second observer hears only the one that
    // names its sender.
    center->post("Changed", &sender);
    center->post("Changed");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));

    calls.clear();
    first.reset();
    {
        // Moving the token moves the registration: delivery goes on inside this block and ends
        // when the moved token is destroyed.
        auto moved = std::move(second);
        center->post("Changed", &sender);
    }
    center->post("Changed", &sender);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(center->observerCount(), 1u);
}
