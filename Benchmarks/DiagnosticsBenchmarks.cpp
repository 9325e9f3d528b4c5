/*
 * Measures what recording diagnostics costs, first while nothing is being captured and then during
 * a capture. The two idle benchmarks read the calling thread's allocation count before their loop
 * and turn the difference into allocations per operation after it. The two running ones build a
 * new session for each batch, time the appends by hand and divide the total by the records made,
 * with one thread or with four kept in step by a barrier.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "AllocationCounter.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

namespace {

using namespace vindrel;
using SteadyClock = std::chrono::steady_clock;

const DiagnosticRecordingLimits largestLimits{300, 10000, 4194304};
// Below the capacity of 2048, so every record of a batch is kept.
constexpr int recordsPerBatch = 2000;

// Call it after the loop and on the thread that read `before`: the iteration count is the divisor,
// and the counter belongs to the calling thread. 50 allocations over 1000 iterations give 0.05.
void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(vindrel::benchmarks::threadAllocationCount() - before) /
        static_cast<double>(state.iterations()));
}

// A window-server query that finds no capture attached: the path taken on every query while nobody records.
void BM_WindowQueryBeginIdleHub(benchmark::State& state) {
    // Static, so that the threads of the four-thread run all query one hub.
    static WindowQueryDiagnostics hub;
    const auto before = vindrel::benchmarks::threadAllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(hub.begin(WindowQueryDiagnosticKind::state));
    reportAllocations(state, before);
}
BENCHMARK(BM_WindowQueryBeginIdleHub)->Threads(1)->Threads(4)->UseRealTime();

// A panel's record call while no capture runs: its metrics are never built.
void BM_CaptureControllerRecordIdle(benchmark::State& state) {
    auto controller = DiagnosticCaptureController::create(
        {std::make_shared<ManualExecutor>(), nullptr, NotificationCenter::create(), nullptr, &WindowQueryDiagnostics::shared()});
    const std::optional<DiagnosticInteraction> interaction =
        DiagnosticInteraction{Uuid::random(), Uuid::random(), DiagnosticInteractionKind::recent};
    const auto before = vindrel::benchmarks::threadAllocationCount();
    for (auto _ : state) {
        controller->record(DiagnosticEventName::rowsUpdated, interaction,
                           [] { return DiagnosticMetrics{{DiagnosticMetric::rowCount, 12}}; });
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_CaptureControllerRecordIdle);

// One thread appending to a running capture, one metric per event.
void BM_SessionRecordRunning(benchmark::State& state) {
    const Clock& clock = SystemClock::shared();
    double totalNanoseconds = 0;
    std::int64_t records = 0;
    for (auto _ : state) {
        // A new session per batch starts empty, so records never pile up over batches and reach
        // the capacity. Building it and beginning the interaction stay outside the timed span.
        ConcurrentDiagnosticSession session(Date{}, clock.now(), largestLimits);
        const auto interaction = *session.begin(DiagnosticInteractionKind::sidebar, clock, {});
        const auto start = SteadyClock::now();
        for (int i = 0; i < recordsPerBatch; ++i) {
            session.record(DiagnosticEventName::hoverReceived, interaction, clock,
                           {{DiagnosticMetric::candidateRowPlusOne, static_cast<double>(i)}});
        }
        const auto elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        // Manual time is in seconds and covers a whole batch, hence the separate per-record
        // counter: a batch of 0.0001 s is 100,000 ns, or 50 ns for each of 2000 records.
        state.SetIterationTime(elapsed);
        totalNanoseconds += elapsed * 1e9;
        records += recordsPerBatch;
    }
    state.counters["ns_per_record"] = totalNanoseconds / static_cast<double>(records);
}
BENCHMARK(BM_SessionRecordRunning)->UseManualTime();

// Four threads appending to one running capture at once (the main thread and the window-server worker
// do so in the application); each batch splits the capture's room between them.
void BM_SessionRecordRunningFourThreads(benchmark::State& state) {
    constexpr int threadCount = 4;
    constexpr int perThread = recordsPerBatch / threadCount;
    const Clock& clock = SystemClock::shared();
    // Four workers plus the benchmark thread. Each batch passes the barrier twice, once to start
    // and once to finish.
    std::barrier sync(threadCount + 1);
    std::atomic<bool> done{false};
    std::unique_ptr<ConcurrentDiagnosticSession> session;
    std::vector<DiagnosticInteraction> interactions(threadCount);

    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t) {
        workers.emplace_back([&, t] {
            for (;;) {
                sync.arrive_and_wait();
                // Read only after the starting barrier, so a worker leaves between batches and
                // never in the middle of one.
                if (done.load()) return;
                for (int i = 0; i < perThread; ++i) {
                    session->record(DiagnosticEventName::queryStarted, interactions[static_cast<std::size_t>(t)],
                                    clock, {{DiagnosticMetric::rowCount, static_cast<double>(i)}});
                }
                sync.arrive_and_wait();
            }
        });
    }
    double totalNanoseconds = 0;
    std::int64_t records = 0;
    for (auto _ : state) {
        // Replacing the session and the interactions needs no lock, because the workers are then
        // waiting at the starting barrier or on their way to it.
        session = std::make_unique<ConcurrentDiagnosticSession>(Date{}, clock.now(), largestLimits);
        for (auto& interaction : interactions)
            interaction = *session->begin(DiagnosticInteractionKind::windowServerQuery, clock, {});
        const auto start = SteadyClock::now();
        // The first arrival releases the workers and the second returns once all four have
        // appended their 500 records, so the time includes the barrier's own cost.
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        const auto elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.SetIterationTime(elapsed);
        totalNanoseconds += elapsed * 1e9;
        records += perThread * threadCount;
    }
    // Set before the last arrival: workers released with the flag still false would start another
    // batch and then wait at a finishing barrier that this thread never reaches.
    done.store(true);
    sync.arrive_and_wait();
    for (auto& worker : workers) worker.join();
    state.counters["ns_per_record"] = totalNanoseconds / static_cast<double>(records);
}
BENCHMARK(BM_SessionRecordRunningFourThreads)->UseManualTime();

}  // namespace
