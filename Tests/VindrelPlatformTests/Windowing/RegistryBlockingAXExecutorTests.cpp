/*
 * Checks that blocking work keeps its order within one process, runs side by side across processes
 * up to a limit of two, and answers with nothing when it is cancelled or throws. Most tests drive
 * the executor by hand in virtual time: a coroutine is spawned on the main executor, the main
 * executor is drained so the request gets queued, and runReady() starts what may run. Time then
 * moves through advance(), which lets charged work finish. The last test repeats the order, limit
 * and cancellation checks on real threads, holding work in place with a latch and a promise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SimulatedCallCost.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

using namespace vindrel;

namespace {

using Work = std::function<int(RegistryAXCancellation&)>;
using Answer = std::optional<std::optional<int>>;

// What a finished task gave: the executor answered with a value, or with nothing.
Answer answered(int value) { return Answer(std::in_place, value); }
// The in_place form fills the outer optional with an empty inner one. Plain std::nullopt would
// leave the outer one empty, which stands for a task that has not finished.
Answer nothing() { return Answer(std::in_place, std::nullopt); }

// The callables are taken by value so that they live in the coroutine frame while it is suspended;
// the lambdas passed by the tests are gone by then. The executor is held by pointer and must
// outlive the task.
Task<std::optional<int>> runOn(RegistryBlockingAXExecutor* executor, std::int32_t pid, Work work,
                               std::function<bool()> isCancelled) {
    auto value = co_await executor->run(pid, work, isCancelled);
    co_return value;
}

// The work's own result is optional here, so the executor's answer wraps it once more and the task
// handle adds a third level.
Task<std::optional<std::optional<int>>> runOptional(RegistryBlockingAXExecutor* executor) {
    auto value = co_await executor->run(1, [](RegistryAXCancellation&) { return std::optional<int>(); });
    co_return value;
}

// Work that costs virtual time and records when it started.
Work costing(TimeInterval seconds, std::shared_ptr<std::vector<std::string>> log, std::string name,
             const Clock* clock, int value = 1) {
    // The copy capture shares ownership of the log but keeps only a raw clock pointer, so the
    // clock must outlive the work.
    return [=](RegistryAXCancellation&) {
        // The virtual clock begins at 1000, and rounding absorbs floating-point error: 1000.3
        // gives about 299.99999999995, logged as +300ms. The entry is written before the cost is
        // charged, so it shows the start and not the end.
        log->push_back(name + " started at +" + std::to_string(std::lround((clock->now() - 1000) * 1000)) + "ms");
        SimulatedCallCost::charge(seconds);
        return value;
    };
}

struct ManualAXFixture : ::testing::Test {
    ManualExecutor main;
    // Declared after main because it is given main's address; members are destroyed in reverse
    // order, so the executor goes first.
    RegistryBlockingAXExecutor executor{"Vindrel.AXTest", 2, AXQualityOfService::userInitiated,
                                        RegistryBlockingAXExecutor::Mode::manual, &main};
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

    template <class T>
    TaskHandle<T> start(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        // The coroutine body first runs here and queues its request; without this step runReady()
        // would find nothing new to start.
        main.runUntilIdle();
        executor.runReady();
        return handle;
    }
};

}  // namespace

TEST(RegistryAXExecutorsTests, TheEightExecutorsOfTheProgram) {
    std::vector<std::string> names;
    for (const auto& profile : RegistryAXExecutors::all) {
        names.emplace_back(profile.name);
        EXPECT_EQ(profile.maximumConcurrency, 2);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Vindrel.AXActivation", "Vindrel.AXFocus", "Vindrel.AXMetadata",
                                               "Vindrel.AXLivenessMetadata", "Vindrel.AXTitles", "Vindrel.AXLiveness",
                                               "Vindrel.AXCreationSubscriptions", "Vindrel.AXTitleSubscriptions"}));
    // The casts pin the raw numeric values, which a comparison of enumerators would not.
    EXPECT_EQ(static_cast<int>(RegistryAXExecutors::metadata.qualityOfService), 17);
    EXPECT_EQ(static_cast<int>(RegistryAXExecutors::activation.qualityOfService), 25);
    auto made = RegistryBlockingAXExecutor::make(RegistryAXExecutors::titles);
    EXPECT_EQ(made->name(), "Vindrel.AXTitles");
}

TEST_F(ManualAXFixture, OneProcessRunsInOrderOthersSideBySideUpToTheLimit) {
    const Clock* clock = &main.clock();
    auto first = start(runOn(&executor, 10, costing(0.5, log, "pid10 first", clock), {}));
    auto second = start(runOn(&executor, 10, costing(0.5, log, "pid10 second", clock), {}));
    auto other = start(runOn(&executor, 20, costing(0.3, log, "pid20", clock), {}));
    auto third = start(runOn(&executor, 30, costing(0.1, log, "pid30", clock), {}));
    // The second work of process 10 waits for its own process, while process 30 waits because both
    // slots are taken.
    EXPECT_EQ(*log, (std::vector<std::string>{"pid10 first started at +0ms", "pid20 started at +0ms"}));
    EXPECT_EQ(executor.runningCount(), 2u);

    // At 0.3 s process 20 ends and frees a slot for process 30, which ends at 0.4 s. The second
    // work of process 10 still waits until 0.5 s, when the first one ends, although a slot is free
    // before that.
    main.advance(0.3);
    executor.runReady();
    main.advance(0.2);
    executor.runReady();
    main.advance(0.5);
    main.runUntilIdle();
    EXPECT_EQ(*log, (std::vector<std::string>{"pid10 first started at +0ms", "pid20 started at +0ms",
                                              "pid30 started at +300ms", "pid10 second started at +500ms"}));
    for (auto* handle : {&first, &second, &other, &third}) EXPECT_EQ(handle->value(), answered(1));
    // Finished processes leave no entry behind, so the bookkeeping does not grow with each process
    // seen.
    EXPECT_FALSE(executor.hasChain(10));
    EXPECT_EQ(executor.unfinishedCount(), 0u);
}

TEST_F(ManualAXFixture, CancellationGivesNothingAtOnceAndTheProcessChainStillWaits) {
    const Clock* clock = &main.clock();
    // A task cancelled while its work blocks gets nothing at once; the next work of that process waits.
    auto blocked = start(runOn(
        &executor, 10,
        [log = log](RegistryAXCancellation& cancellation) {
            log->push_back("blocking work ran");
            SimulatedCallCost::hangUntilCancelled();
            return cancellation.isCancelled() ? -1 : 5;
        },
        {}));
    auto behind = start(runOn(&executor, 10, costing(0.1, log, "behind", clock), {}));
    blocked.cancel();
    main.runUntilIdle();
    EXPECT_EQ(blocked.value(), nothing());
    EXPECT_EQ(*log, std::vector<std::string>{"blocking work ran"});
    // Answering the cancelled caller does not release process 10, because its work has not
    // returned yet.
    EXPECT_FALSE(behind.isFinished());
    // The blocked work returns (its value discarded); only then does the next one start.
    executor.runReady();
    main.advance(0.1);
    EXPECT_EQ(log->back(), "behind started at +0ms");
    EXPECT_EQ(behind.value(), answered(1));

    // Already cancelled when it calls: nothing, without waiting; the operation still queues and skips its work.
    log->clear();
    // Uses spawn() instead of start() so that the cancellation arrives before the coroutine body
    // has run.
    auto early = spawn(main, runOn(&executor, 40, costing(0.1, log, "early", clock), {}));
    early.cancel();
    main.runUntilIdle();
    EXPECT_EQ(early.value(), nothing());
    EXPECT_TRUE(executor.hasChain(40));
    executor.runReady();
    EXPECT_TRUE(log->empty());
    EXPECT_FALSE(executor.hasChain(40));
}

TEST_F(ManualAXFixture, TheCallersCancellationCheckIsAskedBeforeAndAfterTheWork) {
    const Clock* clock = &main.clock();
    // The check is already true before the work starts, so the work is skipped and its log entry
    // is missing.
    auto neverRuns = start(runOn(&executor, 1, costing(0.1, log, "skipped", clock), [] { return true; }));
    main.runUntilIdle();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(neverRuns.value(), nothing());

    // The work raises this flag itself, so the check passes beforehand and fails afterwards; the 9
    // is then dropped.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto cancelledDuring = start(runOn(
        &executor, 1,
        [flag](RegistryAXCancellation&) {
            SimulatedCallCost::charge(0.2);
            flag->store(true);
            return 9;
        },
        [flag] { return flag->load(); }));
    main.advance(0.2);
    EXPECT_EQ(cancelledDuring.value(), nothing());

    // An optional answer that is empty is still an answer.
    auto empty = start(runOptional(&executor));
    main.runUntilIdle();
    // The three levels say in turn that the task finished, that the executor answered, and that
    // the answer itself is empty.
    ASSERT_TRUE(empty.value().has_value());
    ASSERT_TRUE(empty.value()->has_value());
    EXPECT_FALSE(empty.value()->value().has_value());

    ScopedLogCapture capture;
    // An exception from the work does not reach the caller: it becomes nothing, plus one log
    // entry.
    auto throwing = start(runOn(&executor, 2, [](RegistryAXCancellation&) -> int { throw std::runtime_error("x"); }, {}));
    main.runUntilIdle();
    EXPECT_EQ(throwing.value(), nothing());
    EXPECT_EQ(capture.sink().entries().size(), 1u);
}

TEST_F(ManualAXFixture, TheChainEntryStaysWhileNewerWorkOfTheProcessIsQueued) {
    const Clock* clock = &main.clock();
    auto first = start(runOn(&executor, 7, costing(0.1, log, "first", clock), {}));
    // Spawned without runReady(), so it is queued but not started when the first work ends. Were
    // the entry removed at that point, later work of process 7 would have nothing to wait for and
    // could overtake this one.
    auto second = spawn(main, runOn(&executor, 7, costing(0.1, log, "second", clock), {}));
    main.runUntilIdle();
    main.advance(0.1);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(executor.hasChain(7));
    executor.runReady();
    main.advance(0.1);
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(executor.hasChain(7));
}

namespace {
struct ThreadedFixture : ::testing::Test {
    EventLoopExecutor main;
    RegistryBlockingAXExecutor executor{"Vindrel.AXThreads", 2, AXQualityOfService::utility};
};
}  // namespace

TEST_F(ThreadedFixture, RealThreadsKeepProcessOrderAndTheLimit) {
    std::mutex mutex;
    std::vector<std::string> order;
    // Counted down by a and b alone, and both then block, so the wait below returns only if the
    // two run at the same time.
    std::latch bothRunning(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    auto blockingWork = [&](std::string name) {
        // The name and the shared future are copied because the parameter ends with this call; the
        // rest refers to locals of the test.
        return [&, name, released](RegistryAXCancellation&) {
            {
                std::lock_guard lock(mutex);
                order.push_back(name);
            }
            bothRunning.count_down();
            released.wait();
            return 1;
        };
    };
    auto a = spawn(main, runOn(&executor, 1, blockingWork("a"), {}));
    auto b = spawn(main, runOn(&executor, 2, blockingWork("b"), {}));
    auto c = spawn(main, runOn(&executor, 3, [&](RegistryAXCancellation&) {
        std::lock_guard lock(mutex);
        order.push_back("c");
        return 3;
    }, {}));
    auto a2 = spawn(main, runOn(&executor, 1, [&](RegistryAXCancellation&) {
        std::lock_guard lock(mutex);
        order.push_back("a2");
        return 2;
    }, {}));
    main.runUntilIdle();
    bothRunning.wait();
    {
        std::lock_guard lock(mutex);
        // With both slots held, neither c nor a2 can have started.
        EXPECT_EQ(order.size(), 2u);
    }
    // Cancelling the blocked caller answers it at once although its work still blocks.
    a.cancel();
    EXPECT_TRUE(main.runUntil([&] { return a.isFinished(); }, 10));
    EXPECT_EQ(a.value(), nothing());
    {
        std::lock_guard lock(mutex);
        // Process 1 stays occupied after its caller was answered, so a2 must not have run.
        EXPECT_EQ(std::count(order.begin(), order.end(), "a2"), 0);
    }
    release.set_value();
    EXPECT_TRUE(main.runUntil([&] { return b.isFinished() && c.isFinished() && a2.isFinished(); }, 10));
    std::lock_guard lock(mutex);
    const auto positionOf = [&](const std::string& name) { return std::find(order.begin(), order.end(), name); };
    // The order of c and a2 is left open, as they belong to different processes.
    EXPECT_LT(positionOf("a"), positionOf("a2"));
    EXPECT_EQ(a2.value(), answered(2));
    EXPECT_EQ(c.value(), answered(3));
}
