/*
 * Times how WindowRegistryState applies events and how its snapshot is taken and indexed, on an
 * invented desktop of 500 windows. Helpers build one inventory and apply it, followed by focus
 * events, to a new state, and most benchmarks go on from there. Event numbers rise by one from
 * event to event, so a benchmark that continues a prepared state starts from its
 * latestEventSequence. One benchmark runs this same program as a child process and takes its time
 * from the JSON the child prints.
 */
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"

using namespace vindrel;

namespace {

using E = WindowRegistryEvent;

// The two counts multiply to the 500 windows that the benchmark names state. The fixed seed of
// process 25, window 5 used below has to stay inside them to count as known.
constexpr int processCount = 50;
constexpr int windowsPerProcess = 10;

ProcessInstanceID benchmarkProcess(int index) { return benchmarks::registryProcess(index); }
WindowRegistryWindowSeed benchmarkSeed(int process, int window) { return benchmarks::registrySeed(process, window); }

E::InventoryReconciled benchmarkInventory() {
    E::InventoryReconciled inventory;
    for (int process = 0; process < processCount; ++process) {
        const auto id = benchmarkProcess(process);
        inventory.applications.emplace(id, ApplicationRecord{id.bundleIdentifier, id.processIdentifier,
                                                             "Application " + std::to_string(process), false, true,
                                                             id.launchedAt});
        for (int window = 0; window < windowsPerProcess; ++window)
            inventory.windows.push_back(benchmarkSeed(process, window));
    }
    inventory.displays = {DisplayInfo{1, WindowFrame{0, 0, 2560, 1440}, true}};
    inventory.currentSpaceIDs = {1};
    inventory.spaces = {SpaceInfo{1, SpaceInfo::Kind::desktop, 1}};
    inventory.accessibilityTrusted = true;
    inventory.allowsWindowRemoval = true;
    return inventory;
}

// 500 windows of 50 processes, a third of them focused once, with a full ledger.
WindowRegistryState benchmarkState(bool fullLedger = false) {
    WindowRegistryState state(WindowActivityLedger{}, sequentialUuidGenerator(1u << 30));
    std::uint64_t sequence = 1;
    state.apply(E{sequence++, benchmarkInventory()});
    for (int process = 0; process < processCount; ++process) {
        for (int window = 0; window < windowsPerProcess; ++window) {
            // Without the full ledger the running index picks the windows: 0, 3, 6 and 9 of
            // process 0, then 2, 5 and 8 of process 1 (indexes 12, 15 and 18), 167 in all.
            if (!fullLedger && (process * windowsPerProcess + window) % 3 != 0) continue;
            // Braced arguments are evaluated left to right, so the date sees the sequence already
            // raised: the first focus is event 2, dated 1.7e9 + 4003, and each later one is a
            // second newer.
            state.apply(E{sequence++, E::WindowFocused{benchmarkSeed(process, window),
                                                       Date::fromSecondsSince1970(1.7e9 + 4000.0 + sequence), true}});
        }
    }
    return state;
}

void BM_WindowRegistryUpsertKnownWindow(benchmark::State& run) {
    auto state = benchmarkState();
    auto seed = benchmarkSeed(25, 5);
    std::uint64_t sequence = state.latestEventSequence();
    for (auto _ : run) {
        seed.observedAt = seed.observedAt.addingTimeInterval(1);
        benchmark::DoNotOptimize(state.apply(E{++sequence, E::WindowUpsert{seed}}));
    }
}
BENCHMARK(BM_WindowRegistryUpsertKnownWindow);

void BM_WindowRegistryUpsertNewWindow(benchmark::State& run) {
    // Each batch starts again from 500 windows; only the upserts are timed.
    constexpr int batch = 64;
    const auto base = benchmarkState();
    for (auto _ : run) {
        auto state = base;
        std::uint64_t sequence = state.latestEventSequence();
        const auto start = std::chrono::steady_clock::now();
        // Window indexes 10 to 73 lie beyond the ten per process of the base, so no upsert meets a
        // window from the inventory. The modulo spreads them over processes 10 to 49 and then 0 to
        // 23.
        for (int window = windowsPerProcess; window < windowsPerProcess + batch; ++window)
            benchmark::DoNotOptimize(state.apply(E{++sequence, E::WindowUpsert{benchmarkSeed(window % processCount, window)}}));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Dividing by the batch gives the time of one upsert, the building of its seed included.
        run.SetIterationTime(elapsed.count() / batch);
    }
}
BENCHMARK(BM_WindowRegistryUpsertNewWindow)->UseManualTime();

void BM_WindowRegistryInventoryOf500Windows(benchmark::State& run) {
    // The steady state: an authoritative inventory that finds every window again.
    auto state = benchmarkState();
    const auto inventory = benchmarkInventory();
    std::uint64_t sequence = state.latestEventSequence();
    // The same inventory is needed in the next round, so each event is built from a copy, and that
    // copy is part of the time.
    for (auto _ : run) benchmark::DoNotOptimize(state.apply(E{++sequence, inventory}));
}
BENCHMARK(BM_WindowRegistryInventoryOf500Windows)->Unit(benchmark::kMicrosecond);

void BM_WindowRegistryFirstInventoryOf500Windows(benchmark::State& run) {
    const auto inventory = benchmarkInventory();
    for (auto _ : run) {
        // A state can take its first inventory only once, so a new one is built inside the timed
        // loop, and the event number can be 1 each time.
        WindowRegistryState state(WindowActivityLedger{}, sequentialUuidGenerator(1u << 30));
        benchmark::DoNotOptimize(state.apply(E{1, inventory}));
    }
}
BENCHMARK(BM_WindowRegistryFirstInventoryOf500Windows)->Unit(benchmark::kMicrosecond);

void BM_WindowRegistrySnapshotAndIndexOf500Windows(benchmark::State& run) {
    const auto state = benchmarkState();
    for (auto _ : run) {
        const auto snapshot = state.snapshot(Date::fromSecondsSince1970(1.7e9 + 9000));
        benchmark::DoNotOptimize(snapshot.indexSnapshot());
    }
}
// The child run below finds this benchmark by its exact name and divides its figure by 1e6, so a
// new name or unit here has to be carried over there.
BENCHMARK(BM_WindowRegistrySnapshotAndIndexOf500Windows)->Unit(benchmark::kMicrosecond);

// The same in a process of its own, with the allocator as a fresh program finds it, so the figure
// does not depend on what the benchmarks before it left in the heap. Reports the child's time.
void BM_WindowRegistrySnapshotAndIndexOf500WindowsInFreshProcess(benchmark::State& run) {
    for (auto _ : run) {
        int output[2];
        if (::pipe(output) != 0) {
            run.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string program = "/proc/self/exe";
        // The closing $ matters: without it the pattern would also match the fresh-process
        // benchmark, whose name begins the same way, and each child would start another.
        std::string filter = "--benchmark_filter=^BM_WindowRegistrySnapshotAndIndexOf500Windows$";
        std::string minimumTime = "--benchmark_min_time=0.05";
        std::string format = "--benchmark_format=json";
        char* arguments[] = {program.data(), filter.data(), minimumTime.data(), format.data(), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
        // The parent gives up its write end next, because read reports the end of the data only
        // when no writer is left.
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string text;
        char buffer[4096];
        // Reading to the end comes before waitpid, since a child whose output fills the pipe would
        // block while the parent waited for its exit. After a failed spawn the loop ends at once
        // with empty text.
        for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(output[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            run.SkipWithError("the child benchmark failed");
            return;
        }
        // With exceptions turned off, text that is not JSON gives a discarded value, which the
        // next test catches before a member is read.
        const Json report = Json::parse(text, nullptr, false);
        if (report.is_discarded() || !report.contains("benchmarks") || report["benchmarks"].empty()) {
            run.SkipWithError("the child benchmark reported nothing");
            return;
        }
        // Reported in microseconds, the unit of the benchmark it ran.
        run.SetIterationTime(report["benchmarks"][0]["real_time"].get<double>() / 1e6);
    }
}
// One iteration is enough because the child repeats its own measurement, and manual time keeps the
// cost of starting it out of the figure.
BENCHMARK(BM_WindowRegistrySnapshotAndIndexOf500WindowsInFreshProcess)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_WindowRegistryRecordFocusIntoFullLedger(benchmark::State& run) {
    // Every focus moves one of 500 ledger entries to the front.
    auto state = benchmarkState(true);
    std::uint64_t sequence = state.latestEventSequence();
    int next = 0;
    for (auto _ : run) {
        const int process = next % processCount;
        // The process index turns fastest: step 123 focuses window 2 of process 23. A window comes
        // round again after 500 steps, so past the first round it is the oldest focus that is
        // renewed.
        const int window = (next / processCount) % windowsPerProcess;
        ++next;
        benchmark::DoNotOptimize(state.apply(
            E{++sequence, E::WindowFocused{benchmarkSeed(process, window), Date::fromSecondsSince1970(2e9 + next), true}}));
    }
    run.counters["ledgerEntries"] = static_cast<double>(state.activityLedger().entries.size());
}
BENCHMARK(BM_WindowRegistryRecordFocusIntoFullLedger);

}  // namespace
