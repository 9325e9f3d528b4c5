/*
 * Drives a queue of actions that other threads fill and an executor empties. Three tests use a
 * ManualExecutor, which runs nothing until runUntilIdle(), so pendingCount() tells how many posts
 * a series of enqueues made; the fourth lets a real executor loop drain while producers are still
 * adding. Between them they hold the queue to first-in, first-out order, to one post per burst and
 * to silence once the delivery is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"

using namespace vindrel;

TEST(GlobalHotkeyInputDeliveryTests, ABurstFromAnotherThreadRunsInOrderInOneDrain) {
    ManualExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    std::vector<int> ran;
    std::thread producer([&] {
        for (int value : {1, 2, 3}) delivery->enqueue([&ran, value] { ran.push_back(value); });
    });
    producer.join();
    // The producer has finished, so an empty vector means enqueue itself ran nothing, and a count
    // of 1 means three actions share one post.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(main.pendingCount(), 1u);

    main.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // The drain ended with the queue: the next action needs a drain of its own.
    delivery->enqueue([&] { ran.push_back(4); });
    EXPECT_EQ(main.pendingCount(), 1u);
    main.runUntilIdle();
    EXPECT_EQ(ran.back(), 4);
}

TEST(GlobalHotkeyInputDeliveryTests, AnActionsOwnEnqueueRunsAfterThoseAlreadyQueuedInTheSameDrain) {
    ManualExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    std::vector<std::string> ran;
    // A value the check cannot expect, so a follow-up that does not run fails the comparison with
    // 0.
    std::size_t postsSeenByLast = 99;
    delivery->enqueue([&] {
        ran.push_back("a");
        delivery->enqueue([&] {
            ran.push_back("a's follow-up");
            postsSeenByLast = main.pendingCount();
        });
    });
    delivery->enqueue([&] { ran.push_back("b"); });
    delivery->enqueue([&] { ran.push_back("c"); });
    main.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "a's follow-up"}));
    EXPECT_EQ(postsSeenByLast, 0u);
}

TEST(GlobalHotkeyInputDeliveryTests, NothingRunsOnceTheDeliveryIsGone) {
    ManualExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    bool ran = false;
    delivery->enqueue([&] { ran = true; });
    // The post made by the enqueue is still waiting in the executor, so the run below reaches it
    // after its delivery has gone.
    delivery.reset();
    main.runUntilIdle();
    EXPECT_FALSE(ran);
}

// Four producers against a drain on a real executor thread: every action runs exactly once, each
// producer's in its own order. Also run under ThreadSanitizer.
TEST(GlobalHotkeyInputDeliveryTests, ConcurrentProducersLoseAndRepeatNothing) {
    constexpr int producers = 4;
    constexpr int perProducer = 10'000;
    EventLoopExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    // Touched only by actions, which run on the executor's thread one at a time.
    std::vector<std::vector<int>> seen(producers);
    // Raised after the push, so at 40,000 every sequence number has been stored.
    std::atomic<int> total{0};

    std::thread loop([&] { main.runUntil([&] { return total.load() == producers * perProducer; }, 60); });
    std::vector<std::thread> threads;
    for (int producer = 0; producer < producers; ++producer)
        threads.emplace_back([&, producer] {
            for (int sequence = 0; sequence < perProducer; ++sequence)
                delivery->enqueue([&seen, &total, producer, sequence] {
                    seen[static_cast<std::size_t>(producer)].push_back(sequence);
                    total.fetch_add(1);
                });
        });
    for (auto& thread : threads) thread.join();
    // The vectors in seen have no lock; joining the loop's thread is what makes reading them here
    // free of a data race.
    loop.join();

    ASSERT_EQ(total.load(), producers * perProducer);
    for (const auto& sequences : seen) {
        ASSERT_EQ(sequences.size(), static_cast<std::size_t>(perProducer));
        for (int sequence = 0; sequence < perProducer; ++sequence)
            ASSERT_EQ(sequences[static_cast<std::size_t>(sequence)], sequence);
    }
}
