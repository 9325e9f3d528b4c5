/*
 * Measures the basic costs of the coroutine runtime: awaiting a child, spawning, sleeping,
 * cancelling, round trips to workers and posting between threads. Where each round must await
 * something, the timing loop is inside a coroutine; elsewhere it spawns tasks, advances time or
 * posts from outside. Simulated time and pending timers come from ManualExecutor, while the cases
 * with other threads use EventLoopExecutor.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/OnWorker.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

using namespace vindrel;

namespace {

Task<int> immediateChild(int value) { co_return value + 1; }

Task<void> awaitChildren(benchmark::State* state) {
    int total = 0;
    for (auto _ : *state) {
        // Each result is the next call's argument, so the rounds depend on one another and the
        // total counts them.
        const auto value = co_await immediateChild(total);
        total = value;
    }
    benchmark::DoNotOptimize(total);
}

void BM_AwaitChildThatCompletesAtOnce(benchmark::State& state) {
    ManualExecutor executor;
    auto task = spawn(executor, awaitChildren(&state));
    executor.runUntilIdle();
}
BENCHMARK(BM_AwaitChildThatCompletesAtOnce);

Task<void> nothing() { co_return; }

void BM_SpawnToCompletionOnEventLoop(benchmark::State& state) {
    EventLoopExecutor loop;
    for (auto _ : state) {
        auto task = spawn(loop, nothing());
        loop.runUntilIdle();
        benchmark::DoNotOptimize(task.isFinished());
    }
}
BENCHMARK(BM_SpawnToCompletionOnEventLoop);

Task<void> sleepForever(std::shared_ptr<std::atomic<bool>> stop) {
    while (!stop->load()) {
        const auto slept = co_await sleepFor(0.001);
        // A sleep that did not complete ends the coroutine, which lets the cancel after the timing
        // loop get it out.
        if (!slept) co_return;
    }
}

// One sleep scheduled and fired per iteration while 10,000 other timers wait.
void BM_SleepScheduleAndFireWithTenThousandPending(benchmark::State& state) {
    ManualExecutor executor;
    // The first of these is due at 1e9. With 0.001 per round it would take about 1e12 rounds to
    // reach it, so all stay pending.
    for (int index = 0; index < 10'000; ++index) executor.schedule(1e9 + index, [] {});
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto task = spawn(executor, sleepForever(stop));
    // Brings the task to its first sleep before timing starts.
    executor.runUntilIdle();
    for (auto _ : state) executor.advance(0.001);
    task.cancel();
    executor.runUntilIdle();
}
BENCHMARK(BM_SleepScheduleAndFireWithTenThousandPending);

Task<void> sleepOnce() {
    co_await sleepFor(10);
}

// A sleeping task spawned, started and cancelled per iteration; the spawn alone is measured beside it.
void BM_SpawnSleepAndCancelWithTenThousandPending(benchmark::State& state) {
    ManualExecutor executor;
    for (int index = 0; index < 10'000; ++index) executor.schedule(1e9 + index, [] {});
    for (auto _ : state) {
        auto task = spawn(executor, sleepOnce());
        // Starts the task and leaves it in its sleep; without this the cancel would meet a task
        // that had not begun. Time never advances here, so only the cancel ends the sleep, and the
        // second drain lets the task finish.
        executor.runUntilIdle();
        task.cancel();
        executor.runUntilIdle();
    }
}
BENCHMARK(BM_SpawnSleepAndCancelWithTenThousandPending);

void BM_SpawnToCompletionOnManualExecutor(benchmark::State& state) {
    ManualExecutor executor;
    // The same pending load as in the sleep and cancel case, so the difference between the two is
    // the cost of the sleep and its cancellation.
    for (int index = 0; index < 10'000; ++index) executor.schedule(1e9 + index, [] {});
    for (auto _ : state) {
        auto task = spawn(executor, nothing());
        executor.runUntilIdle();
    }
}
BENCHMARK(BM_SpawnToCompletionOnManualExecutor);

Task<void> workerRoundTrips(benchmark::State* state, SerialWorker* worker) {
    for (auto _ : *state) {
        const auto done = co_await onWorker(*worker, [] {});
        benchmark::DoNotOptimize(done);
    }
}

void BM_OnWorkerRoundTrip(benchmark::State& state) {
    EventLoopExecutor loop;
    SerialWorker worker("bench-worker");
    auto task = spawn(loop, workerRoundTrips(&state, &worker));
    // Waits for the task's end and not for an idle loop, since the loop may have nothing to do
    // while the worker holds the job. The 600 bounds the wait.
    loop.runUntil([&] { return task.isFinished(); }, 600);
}
// Part of each round is spent on the worker's thread, so wall-clock time is what counts.
BENCHMARK(BM_OnWorkerRoundTrip)->UseRealTime();

Task<void> axRoundTrips(benchmark::State* state, RegistryBlockingAXExecutor* executor) {
    for (auto _ : *state) {
        // The job returns at once, which leaves the handover there and back as the cost.
        const auto value = co_await executor->run(42, [](RegistryAXCancellation&) { return 1; });
        benchmark::DoNotOptimize(value);
    }
}

void BM_BlockingAXExecutorRunRoundTrip(benchmark::State& state) {
    EventLoopExecutor loop;
    auto executor = RegistryBlockingAXExecutor::make(RegistryAXExecutors::activation);
    auto task = spawn(loop, axRoundTrips(&state, executor.get()));
    loop.runUntil([&] { return task.isFinished(); }, 600);
}
BENCHMARK(BM_BlockingAXExecutorRunRoundTrip)->UseRealTime();

// Posting from a thread other than the loop's, while the loop runs.
void BM_PostFromAnotherThread(benchmark::State& state) {
    EventLoopExecutor loop;
    std::atomic<bool> stop{false};
    std::atomic<long> ran{0};
    std::thread loopThread([&] { loop.runUntil([&] { return stop.load(); }, 600); });
    // Only the posting is timed; the loop's thread may still be behind. Relaxed counting is enough
    // because the total is read after the join.
    for (auto _ : state) loop.post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    // Stopping is itself posted, after all the counted posts. The join must follow before the
    // locals used by the loop's thread go away.
    loop.post([&] { stop = true; });
    loopThread.join();
    benchmark::DoNotOptimize(ran.load());
}
BENCHMARK(BM_PostFromAnotherThread);

}  // namespace
