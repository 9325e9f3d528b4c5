/*
 * Exercises coroutine tasks driven by a ManualExecutor. spawn queues a Task and returns a handle;
 * the body runs only when the test calls runUntilIdle or advance, and each resumption goes through
 * the same queue as posted work. The small coroutines at the top write to a shared trace, which
 * the tests compare to prove ordering, cancellation and error flow. Sentinel counts destroyed
 * frames, so the last test can show that tasks which can no longer be resumed release their
 * locals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/OnWorker.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"

using namespace vindrel;

namespace {

using Trace = std::shared_ptr<std::vector<std::string>>;

Trace makeTrace() { return std::make_shared<std::vector<std::string>>(); }

// Counts its own destruction, to show that a task's locals go with its frame.
struct Sentinel {
    explicit Sentinel(std::shared_ptr<int> destroyed) : destroyed_(std::move(destroyed)) {}
    // Copying is ruled out so that each guarded scope adds exactly one to the count; the shared
    // counter outlives the frame it reports on.
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    ~Sentinel() { ++*destroyed_; }
    std::shared_ptr<int> destroyed_;
};

// Parameters are taken by value because the body starts after spawn has returned: a reference to a
// caller's temporary would dangle by then, while a copy lives in the coroutine frame.
Task<void> record(Trace trace, std::string line) {
    trace->push_back(line);
    co_return;
}

Task<bool> sleepAndRecord(Trace trace, std::string name, TimeInterval seconds, const ManualClock* clock) {
    // Read when the body starts, not when it is spawned, so the printed difference covers the
    // sleep alone. The clock is a plain pointer and has to outlive the task.
    const TimeInterval start = clock->now();
    // True means the time elapsed and false means the task was cancelled; cancellation is a return
    // value here, not an exception.
    const auto slept = co_await sleepFor(seconds);
    trace->push_back(name + (slept ? " woke +" : " cancelled +") + std::to_string(clock->now() - start));
    co_return slept;
}

Task<void> yieldAfterStart(Trace trace) {
    trace->push_back("task start");
    co_await yieldNow();
    trace->push_back("task after yield");
}

Task<int> childValue(int value) {
    co_await yieldNow();
    co_return value * 2;
}

Task<int> parentOfChild(Trace trace) {
    const auto doubled = co_await childValue(21);
    trace->push_back("child gave " + std::to_string(doubled));
    co_return doubled + 1;
}

Task<void> throwingChild() {
    // The yield makes the exception arise in a resumed child, after the parent has already been
    // suspended on it.
    co_await yieldNow();
    throw std::runtime_error("child failed");
}

Task<std::string> parentCatchingChild() {
    try {
        co_await throwingChild();
    } catch (const std::runtime_error& error) {
        co_return std::string("caught ") + error.what();
    }
    co_return std::string("not caught");
}

Task<void> escapingThrow() {
    co_await yieldNow();
    throw std::runtime_error("nobody caught this");
}

Task<std::thread::id> workerRoundTrip(SerialWorker* worker, Trace trace) {
    // The result is empty when the wait was cancelled, which is why the trace line tests it before
    // anything else.
    const auto workerThread = co_await onWorker(*worker, [] { return std::this_thread::get_id(); });
    trace->push_back(workerThread ? "worker answered" : "worker call cancelled");
    // Returns the thread the coroutine continues on, not the worker's, so the test can check that
    // it came back.
    co_return std::this_thread::get_id();
}

Task<std::string> workerThrows(SerialWorker* worker) {
    try {
        // The lambda needs its explicit return type: with only a throw in its body it would be
        // deduced as void.
        co_await onWorker(*worker, []() -> int { throw std::runtime_error("worker failed"); });
    } catch (const std::runtime_error& error) {
        co_return std::string(error.what());
    }
    co_return std::string("no exception");
}

Task<void> guardedSleep(std::shared_ptr<int> destroyed, Trace trace) {
    // Lives in the frame across the sleep, so its destructor runs whether the body finishes or the
    // suspended frame is destroyed.
    Sentinel local(destroyed);
    trace->push_back("before sleep");
    co_await sleepFor(1);
    trace->push_back("after sleep");
}

Task<std::optional<int>> awaitShot(OneShot<int> shot, Trace trace) {
    // Awaiting consumes the shot, hence the move. An empty value stands for cancellation or for
    // resolvers that all went away.
    auto value = co_await std::move(shot);
    trace->push_back(value ? "got " + std::to_string(*value) : "got nothing");
    co_return value;
}

Task<void> sleepingChild(Trace trace) {
    const auto slept = co_await sleepFor(5);
    trace->push_back(slept ? "child slept" : "child cancelled");
}

Task<void> parentOfSleepingChild(Trace trace) {
    co_await sleepingChild(trace);
    // Reached even when the child was cancelled, because the child returns normally in that case.
    trace->push_back("parent resumed");
}

// The trace is shared with the coroutine frames, so a frame the executor still holds keeps it
// alive on its own.
struct TaskFixture : ::testing::Test {
    ManualExecutor executor;
    Trace trace = makeTrace();
    TimeInterval start = executor.clock().now();
};

}  // namespace

TEST_F(TaskFixture, RunsInPostOrderAndSleepsFireAtTheirTimeFirstInFirstOut) {
    executor.post([this] { trace->push_back("posted first"); });
    auto task = spawn(executor, record(trace, "task"), {.owner = std::nullopt, .label = "record"});
    executor.post([this] { trace->push_back("posted after spawn"); });
    // Never inline: nothing ran yet.
    EXPECT_TRUE(trace->empty());
    executor.runUntilIdle();
    EXPECT_EQ(*trace, (std::vector<std::string>{"posted first", "task", "posted after spawn"}));
    EXPECT_EQ(task.outcome(), TaskOutcome::completed);

    trace->clear();
    auto a = spawn(executor, sleepAndRecord(trace, "a", 0.06, &executor.manualClock()));
    auto b = spawn(executor, sleepAndRecord(trace, "b", 0.06, &executor.manualClock()));
    // Starts both tasks so that their sleeps are queued before the plain work below. All three
    // fall due at +0.06 and then run in that order. The clock does not move here.
    executor.runUntilIdle();
    executor.schedule(0.06, [this] { trace->push_back("plain work at +0.06"); });
    executor.advance(0.0599);
    EXPECT_TRUE(trace->empty());
    executor.advance(0.0001);
    EXPECT_EQ(*trace, (std::vector<std::string>{"a woke +0.060000", "b woke +0.060000", "plain work at +0.06"}));
    EXPECT_EQ(a.value(), std::optional<bool>(true));

    // Zero, negative and NaN still go through the queue, after what was posted before.
    trace->clear();
    for (const double seconds : {0.0, -1.0, std::nan("")}) {
        // The task starts ahead of "posted", but its sleep puts the continuation at the back of
        // the queue, so "posted" is recorded first. The clock stays put, hence +0.000000 for each
        // length.
        auto zero = spawn(executor, sleepAndRecord(trace, "zero", seconds, &executor.manualClock()));
        executor.post([this] { trace->push_back("posted"); });
        executor.runUntilIdle();
        EXPECT_EQ(zero.value(), std::optional<bool>(true));
    }
    EXPECT_EQ(*trace, (std::vector<std::string>{"posted", "zero woke +0.000000", "posted", "zero woke +0.000000",
                                                "posted", "zero woke +0.000000"}));
}

TEST_F(TaskFixture, YieldResumesAfterWorkAlreadyPostedAndChildrenPassValuesUp) {
    // The task starts first, then its yield queues the rest behind the callback posted below.
    auto task = spawn(executor, yieldAfterStart(trace));
    executor.post([this] { trace->push_back("posted before the yield ran"); });
    executor.runUntilIdle();
    EXPECT_EQ(*trace, (std::vector<std::string>{"task start", "posted before the yield ran", "task after yield"}));

    trace->clear();
    // The child doubles 21 to 42, and the parent adds one for its own result of 43.
    auto parent = spawn(executor, parentOfChild(trace));
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"child gave 42"});
    EXPECT_EQ(parent.value(), std::optional<int>(43));
}

TEST_F(TaskFixture, CancellationEndsSleepsChildrenAndWorkerCallsAtOnce) {
    // A sleep: false at once, the clock unmoved.
    auto sleeper = spawn(executor, sleepAndRecord(trace, "sleeper", 10, &executor.manualClock()));
    executor.runUntilIdle();
    // Cancelling does not resume the body by itself; the next run of the executor does that.
    sleeper.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"sleeper cancelled +0.000000"});
    EXPECT_EQ(sleeper.value(), std::optional<bool>(false));
    EXPECT_EQ(executor.clock().now(), start);
    // The timer for +10 seconds must be gone too, or it would later fire for a task that has
    // ended.
    EXPECT_EQ(executor.pendingCount(), 0u);

    // An awaited child shares the parent's cancellation.
    trace->clear();
    auto parent = spawn(executor, parentOfSleepingChild(trace));
    executor.runUntilIdle();
    parent.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(*trace, (std::vector<std::string>{"child cancelled", "parent resumed"}));

    // Cancelled before it started: the body runs and its first sleep gives false without waiting.
    trace->clear();
    auto early = spawn(executor, sleepAndRecord(trace, "early", 3, &executor.manualClock()));
    early.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"early cancelled +0.000000"});

    // A worker call: empty at once while the work runs on.
    trace->clear();
    // In manual mode a submitted job waits until runPending, which holds the call open while it is
    // cancelled.
    SerialWorker worker("manual", SerialWorker::Mode::manual);
    auto call = spawn(executor, workerRoundTrip(&worker, trace));
    executor.runUntilIdle();
    call.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"worker call cancelled"});
    EXPECT_EQ(call.outcome(), TaskOutcome::completed);
    // Cancelling ended the wait, not the job: it is still queued and runs now. Its late answer
    // must not resume the finished task, so the trace stays at one line.
    EXPECT_EQ(worker.runPending(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(trace->size(), 1u);
}

TEST_F(TaskFixture, WorkerContinuationsComeBackToTheMainThreadAndExceptionsTravelUp) {
    SerialWorker worker("worker-thread");
    auto call = spawn(executor, workerRoundTrip(&worker, trace));
    // The order of these three calls matters: the first run lets the task submit its job, drain
    // waits until the worker has finished it, and the second run resumes the task with the answer.
    executor.runUntilIdle();
    worker.drain();
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"worker answered"});
    // The task resumed on the thread that drives the executor, which is the test's own thread.
    EXPECT_EQ(call.value(), std::optional<std::thread::id>(std::this_thread::get_id()));

    auto failingWorker = spawn(executor, workerThrows(&worker));
    executor.runUntilIdle();
    worker.drain();
    executor.runUntilIdle();
    EXPECT_EQ(failingWorker.value(), std::optional<std::string>("worker failed"));

    auto caught = spawn(executor, parentCatchingChild());
    executor.runUntilIdle();
    EXPECT_EQ(caught.value(), std::optional<std::string>("caught child failed"));

    // Captures the log from here on, so the one expected entry is the report about the escaped
    // exception.
    ScopedLogCapture log;
    auto escaping = spawn(executor, escapingThrow(), {.owner = std::nullopt, .label = "escaping-test"});
    executor.post([this] { trace->push_back("executor goes on"); });
    executor.runUntilIdle();
    // The exception stays in the handle and does not leave runUntilIdle, so the callback posted
    // afterwards still runs.
    EXPECT_EQ(escaping.outcome(), TaskOutcome::failed);
    EXPECT_TRUE(escaping.error());
    EXPECT_EQ(trace->back(), "executor goes on");
    const auto entries = log.sink().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "Tasks");
    EXPECT_NE(entries[0].message.find("escaping-test"), std::string::npos);
}

TEST_F(TaskFixture, AGoneOwnerEndsTheTaskWithoutRunningMoreOfItsBody) {
    auto destroyed = std::make_shared<int>(0);

    auto sleepingOwner = std::make_shared<int>(1);
    auto whileSleeping = spawn(executor, guardedSleep(destroyed, trace), {.owner = sleepingOwner, .label = "sleep"});
    executor.runUntilIdle();
    EXPECT_EQ(*trace, std::vector<std::string>{"before sleep"});
    // The task does not keep its owner alive: dropping this last reference is enough to end it.
    // The check takes effect when the sleep fires, and the frame is destroyed instead of resumed.
    sleepingOwner.reset();
    executor.advance(1);
    EXPECT_EQ(*trace, std::vector<std::string>{"before sleep"});
    EXPECT_EQ(*destroyed, 1);
    EXPECT_EQ(whileSleeping.outcome(), TaskOutcome::ownerGone);

    auto startingOwner = std::make_shared<int>(2);
    auto beforeStart = spawn(executor, guardedSleep(destroyed, trace), {.owner = startingOwner, .label = "start"});
    // Here the owner goes before the body has started, so "before sleep" is not recorded again and
    // the trace keeps its single line from the first task.
    startingOwner.reset();
    executor.advance(2);
    EXPECT_EQ(trace->size(), 1u);
    EXPECT_EQ(beforeStart.outcome(), TaskOutcome::ownerGone);
}

TEST_F(TaskFixture, OneShotDeliversTheFirstResultOrNothing) {
    struct Case {
        std::string name;
        // Runs while the task is already waiting, except in the case that resolves before the
        // wait.
        std::function<void(OneShotResolver<int>&, TaskHandle<std::optional<int>>&)> act;
        bool ignoringCancellation;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"first wins", [](auto& resolver, auto&) { resolver.resolve(1), resolver.resolve(2); }, false, 1},
        {"resolved before the wait", [](auto& resolver, auto&) { resolver.resolve(7); }, false, 7},
        {"from another thread",
         [](auto& resolver, auto&) { std::thread([resolver] { resolver.resolve(3); }).join(); }, false, 3},
        {"cancelled", [](auto&, auto& task) { task.cancel(); }, false, std::nullopt},
        {"ignoring cancellation", [](auto& resolver, auto& task) { task.cancel(), resolver.resolve(4); }, true, 4},
    };
    for (const auto& testCase : cases) {
        auto [shot, resolver] = makeOneShot<int>();
        // Has to be set before the shot is moved into the task, which then owns it.
        if (testCase.ignoringCancellation) shot = std::move(shot).ignoringCancellation();
        auto task = spawn(executor, awaitShot(std::move(shot), trace));
        // Skipping this run leaves the task unstarted, so the value is there before anyone awaits
        // it and must be kept for the later wait.
        if (testCase.name != "resolved before the wait") executor.runUntilIdle();
        testCase.act(resolver, task);
        executor.runUntilIdle();
        // The outer optional says that the task finished, the inner one whether a value arrived.
        // In the cancelled case the resolver is still alive, so the empty result comes from the
        // cancellation alone.
        EXPECT_EQ(task.value(), std::optional<std::optional<int>>(testCase.expected)) << testCase.name;
    }

    // Every resolver gone unresolved: the wait ends empty.
    std::optional<TaskHandle<std::optional<int>>> task;
    {
        auto [shot, resolver] = makeOneShot<int>();
        // The wait ends only when the last copy is gone; both go at the end of this block.
        auto copy = resolver;
        task = spawn(executor, awaitShot(std::move(shot), trace));
        executor.runUntilIdle();
    }
    executor.runUntilIdle();
    EXPECT_EQ(task->value(), std::optional<std::optional<int>>(std::optional<int>()));
}

TEST(TaskAbandonmentTests, TasksDroppedInEverySuspendedStateDestroyTheirFrames) {
    auto destroyed = std::make_shared<int>(0);
    // The handles live outside the block so that they can still be asked for the outcome after the
    // executors are gone.
    std::vector<TaskHandle<void>> handles;
    auto trace = makeTrace();
    {
        ManualExecutor executor;
        SerialWorker worker("manual", SerialWorker::Mode::manual);
        std::optional<OneShotResolver<int>> keptResolver;

        {
            // Never started.
            ManualExecutor never;
            handles.push_back(spawn(never, guardedSleep(destroyed, trace)));
        }
        // Sleeping on the executor that goes away last.
        handles.push_back(spawn(executor, guardedSleep(destroyed, trace)));
        {
            ManualExecutor other;
            // Sleeping on an executor that goes away.
            handles.push_back(spawn(other, guardedSleep(destroyed, trace)));
            // Runs the body up to its sleep; without this the task would not have started and
            // would have no local to destroy.
            other.runUntilIdle();
        }
        // Waiting on a worker that is destroyed with the job.
        {
            SerialWorker doomed("doomed", SerialWorker::Mode::manual);
            // These coroutine lambdas capture nothing and take all they need as parameters.
            // Parameters are copied into the frame, whereas captures stay in the lambda object and
            // would dangle if it went first.
            auto waitOnWorker = [](std::shared_ptr<int> counter, SerialWorker* on) -> Task<void> {
                Sentinel local(counter);
                co_await onWorker(*on, [] {});
            };
            handles.push_back(spawn(executor, waitOnWorker(destroyed, &doomed)));
            // Also starts the sleeper queued earlier on this executor. The job submitted here is
            // never run and goes with its worker at the end of the block.
            executor.runUntilIdle();
        }
        // Waiting on a one-shot whose resolver outlives the executor's work.
        auto [shot, resolver] = makeOneShot<int>();
        keptResolver = resolver;
        auto waitOnShot = [](std::shared_ptr<int> counter, OneShot<int> pending) -> Task<void> {
            Sentinel local(counter);
            co_await std::move(pending);
        };
        handles.push_back(spawn(executor, waitOnShot(destroyed, std::move(shot))));
        executor.runUntilIdle();
        // A child suspended inside a parent.
        auto nested = [](std::shared_ptr<int> counter, Trace log) -> Task<void> {
            Sentinel local(counter);
            co_await guardedSleep(counter, log);
        };
        handles.push_back(spawn(executor, nested(destroyed, trace)));
        executor.runUntilIdle();
        // The local resolver still exists, so the shot loses its last resolver only when the block
        // ends. The executor is not run again after this point, so the task is never resumed.
        keptResolver.reset();
    }
    // Each task's frames went when what would resume it went; the sanitizer build checks for leaks.
    // The task that never started had no locals yet; the nested one had two.
    EXPECT_EQ(*destroyed, 6);
    for (const auto& handle : handles) EXPECT_EQ(handle.outcome(), TaskOutcome::abandoned);
}
