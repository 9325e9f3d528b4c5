#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"

using namespace vindrel;

namespace {

using E = WindowRegistryEvent;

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
            if (!fullLedger && (process * windowsPerProcess + window) % 3 != 0) continue;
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
        for (int window = windowsPerProcess; window < windowsPerProcess + batch; ++window)
            benchmark::DoNotOptimize(state.apply(E{++sequence, E::WindowUpsert{benchmarkSeed(window % processCount, window)}}));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        run.SetIterationTime(elapsed.count() / batch);
    }
}
BENCHMARK(BM_WindowRegistryUpsertNewWindow)->UseManualTime();

void BM_WindowRegistryInventoryOf500Windows(benchmark::State& run) {
    // The steady state: an authoritative inventory that finds every window again.
    auto state = benchmarkState();
    const auto inventory = benchmarkInventory();
    std::uint64_t sequence = state.latestEventSequence();
    for (auto _ : run) benchmark::DoNotOptimize(state.apply(E{++sequence, inventory}));
}
BENCHMARK(BM_WindowRegistryInventoryOf500Windows)->Unit(benchmark::kMicrosecond);

void BM_WindowRegistryFirstInventoryOf500Windows(benchmark::State& run) {
    const auto inventory = benchmarkInventory();
    for (auto _ : run) {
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
BENCHMARK(BM_WindowRegistrySnapshotAndIndexOf500Windows)->Unit(benchmark::kMicrosecond);

void BM_WindowRegistryRecordFocusIntoFullLedger(benchmark::State& run) {
    // Every focus moves one of 500 ledger entries to the front.
    auto state = benchmarkState(true);
    std::uint64_t sequence = state.latestEventSequence();
    int next = 0;
    for (auto _ : run) {
        const int process = next % processCount;
        const int window = (next / processCount) % windowsPerProcess;
        ++next;
        benchmark::DoNotOptimize(state.apply(
            E{++sequence, E::WindowFocused{benchmarkSeed(process, window), Date::fromSecondsSince1970(2e9 + next), true}}));
    }
    run.counters["ledgerEntries"] = static_cast<double>(state.activityLedger().entries.size());
}
BENCHMARK(BM_WindowRegistryRecordFocusIntoFullLedger);

}  // namespace
