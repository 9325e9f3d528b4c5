#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <thread>
#include <vector>

#include "VindrelApp/Support/QtMainExecutor.hpp"

using namespace vindrel;

// Real time on Qt's event loop: the waits below are for the loop to deliver, never for a product delay.
TEST(QtMainExecutorTests, PostsRunInOrderAndOnTheMainThread) {
    QtMainExecutor executor;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int index = 0; index < 5; ++index) {
        executor.post([&order, &threads, index] {
            order.push_back(index);
            threads.push_back(std::this_thread::get_id());
        });
    }
    std::thread other([&] { executor.post([&order, &threads] {
        order.push_back(5);
        threads.push_back(std::this_thread::get_id());
    }); });
    other.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the loop turns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 6; }, 2000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QtMainExecutorTests, ScheduledWorkRunsWhenDueAndInDueOrder) {
    QtMainExecutor executor;
    const Clock& clock = executor.clock();
    std::vector<std::pair<int, TimeInterval>> ran;
    const TimeInterval start = clock.now();
    executor.schedule(0.06, [&] { ran.emplace_back(2, clock.now()); });
    executor.schedule(0.02, [&] { ran.emplace_back(1, clock.now()); });
    executor.schedule(-1, [&] { ran.emplace_back(0, clock.now()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 3000));
    EXPECT_EQ(ran[0].first, 0);
    EXPECT_EQ(ran[1].first, 1);
    EXPECT_EQ(ran[2].first, 2);
    EXPECT_GE(ran[1].second - start, 0.02);
    EXPECT_GE(ran[2].second - start, 0.06);
    // Generous: the machine is shared, but a timer hundreds of milliseconds late is a fault.
    EXPECT_LT(ran[2].second - start, 0.5);
}

TEST(QtMainExecutorTests, CancelledWorkNeverRuns) {
    QtMainExecutor executor;
    bool cancelledRan = false;
    bool postedCancelledRan = false;
    bool keptRan = false;
    ScheduledWork later = executor.schedule(0.02, [&] { cancelledRan = true; });
    ScheduledWork soon = executor.schedule(0, [&] { postedCancelledRan = true; });
    executor.schedule(0.05, [&] { keptRan = true; });
    later.cancel();
    soon.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptRan; }, 3000));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(postedCancelledRan);
}

TEST(QtMainExecutorTests, WorkLeftWhenTheExecutorGoesIsDropped) {
    bool ran = false;
    {
        QtMainExecutor executor;
        executor.post([&] { ran = true; });
        executor.schedule(0.01, [&] { ran = true; });
    }
    QTest::qWait(30);
    EXPECT_FALSE(ran);
}

// Qt destroys the events left at exit while it holds its event queue's lock; work that owns the last reference to
// an object whose destructor uses that queue would then deadlock. The executor keeps the work itself and drops it
// when it goes, outside every lock.
TEST(QtMainExecutorTests, WorkWaitingIsOwnedByTheExecutorNotByQtsEventQueue) {
    auto posted = std::make_shared<int>(0);
    auto scheduled = std::make_shared<int>(0);
    const std::weak_ptr<int> postedWatch = posted;
    const std::weak_ptr<int> scheduledWatch = scheduled;
    {
        QtMainExecutor executor;
        executor.post([posted] {});
        executor.schedule(5, [scheduled] {});
        posted.reset();
        scheduled.reset();
        QCoreApplication::removePostedEvents(nullptr);
        EXPECT_FALSE(postedWatch.expired());
        EXPECT_FALSE(scheduledWatch.expired());
        // Dropping work may post again; a closing executor drops that at once.
        executor.post([&executor, keep = std::make_shared<int>(0)] { executor.post([] {}); });
    }
    EXPECT_TRUE(postedWatch.expired());
    EXPECT_TRUE(scheduledWatch.expired());
}
