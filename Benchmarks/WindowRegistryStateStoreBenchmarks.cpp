/*
 * Times WindowRegistryStateStore and the saving of its ledger. StoreFixture fills a store in a
 * scratch folder with one inventory and, on request, a run of focus events, before timing starts.
 * The benchmarks then publish to observers, open and close sessions, apply title changes, copy the
 * ledger or write it to disk. Each event takes its number from the store's own nextSequence.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelCore/Persistence/WindowActivityLedgerStore.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"

using namespace vindrel;

namespace {

using E = WindowRegistryEvent;
constexpr int windowsPerProcess = 10;

ProcessInstanceID storeProcess(int index) { return benchmarks::registryProcess(index); }
// Windows spread over three desktops, so permits watch real layouts.
WindowRegistryWindowSeed storeSeed(int process, int window) {
    // Of a process's ten windows, 0, 3, 6 and 9 land on desktop 1, three on desktop 2 and three on
    // desktop 3.
    return benchmarks::registrySeed(process, window, {static_cast<std::uint64_t>(1 + window % 3)});
}

// The store keeps a plain pointer to the writer, so it is declared last and destroyed first.
struct StoreFixture {
    benchmarks::ScratchFolder folder{"store"};
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    SerialWorker writer{"BenchWriter", SerialWorker::Mode::manual};
    std::shared_ptr<WindowRegistryStateStore> store;

    explicit StoreFixture(int windowCount, int focusedWindows = 0) {
        store = WindowRegistryStateStore::create({ApplicationPaths(folder.path / "support"), executor, &writer,
                                                  NotificationCenter::create(), sequentialUuidGenerator(1u << 30)});
        E::InventoryReconciled inventory;
        // Whole processes only: 1,000 windows give 100 processes, while 1,005 would still give 100
        // and drop the remainder.
        const int processes = windowCount / windowsPerProcess;
        for (int process = 0; process < processes; ++process) {
            const auto id = storeProcess(process);
            inventory.applications.emplace(id, ApplicationRecord{id.bundleIdentifier, id.processIdentifier,
                                                                 "Application " + std::to_string(process), false, true,
                                                                 id.launchedAt});
            for (int window = 0; window < windowsPerProcess; ++window) inventory.windows.push_back(storeSeed(process, window));
        }
        inventory.currentSpaceIDs = {1};
        inventory.allowsWindowRemoval = true;
        store->apply(E{store->nextSequence(), inventory}, true);
        // Focuses windows in inventory order, one second apart: i = 123 is window 3 of process 12.
        // The count must not exceed the number of windows, or the focus would name one that the
        // inventory did not list.
        for (int i = 0; i < focusedWindows; ++i)
            store->apply(E{store->nextSequence(),
                           E::WindowFocused{storeSeed(i / windowsPerProcess, i % windowsPerProcess),
                                            Date::fromSecondsSince1970(1.8e9 + i), true}},
                         true);
    }
};

void BM_StoreApplyPublishNowThreeObservers(benchmark::State& run) {
    StoreFixture fixture(static_cast<int>(run.range(0)));
    for (int i = 0; i < 3; ++i)
        fixture.store->observe([](const WindowIndexSnapshot& snapshot) { benchmark::DoNotOptimize(snapshot.windows.data()); });
    // Nothing is applied between rounds, so the figure is that of the publish alone, its three
    // observers included.
    for (auto _ : run) fixture.store->publishNow();
}
BENCHMARK(BM_StoreApplyPublishNowThreeObservers)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_StoreBeginSession1000Windows(benchmark::State& run) {
    StoreFixture fixture(1000);
    for (auto _ : run) {
        benchmark::DoNotOptimize(fixture.store->beginSession());
        // Ending the session is part of the time, and lets each round begin with none open.
        fixture.store->endSession();
    }
}
BENCHMARK(BM_StoreBeginSession1000Windows)->Unit(benchmark::kMicrosecond);

void BM_StoreApplyTitleChange1000Windows(benchmark::State& run) {
    StoreFixture fixture(1000);
    const auto permits = static_cast<int>(run.range(0));
    std::vector<std::shared_ptr<RegistryFrontmostFallbackPermit>> held;
    for (int i = 0; i < permits; ++i) held.push_back(fixture.store->issueFrontmostFallbackPermit(storeProcess(i).processIdentifier));
    // Process 3 is among the five that hold a permit in the second run, so there the changed
    // window belongs to a watched application.
    WindowRegistryWindowSeed seed = storeSeed(3, 4);
    int flip = 0;
    for (auto _ : run) {
        // Alternating titles make every upsert a real change; a repeated title would differ in its
        // time alone.
        seed.title = (++flip % 2 == 0) ? "Draft — even" : "Draft — odd";
        seed.observedAt = seed.observedAt.addingTimeInterval(1);
        benchmark::DoNotOptimize(fixture.store->apply(E{fixture.store->nextSequence(), E::WindowUpsert{seed}}, false));
    }
    for (const auto& permit : held)
        if (permit->isRevoked()) run.SkipWithError("a title change revoked a permit");
}
BENCHMARK(BM_StoreApplyTitleChange1000Windows)->Arg(0)->Arg(5);

void BM_StoreCaptureLedger500Entries(benchmark::State& run) {
    StoreFixture fixture(1000, 500);
    for (auto _ : run) {
        // Declared as a value and not a reference, because the copy is what is being timed.
        WindowActivityLedger captured = fixture.store->state().activityLedger();
        benchmark::DoNotOptimize(captured.entries.data());
    }
    run.counters["entries"] = static_cast<double>(fixture.store->state().activityLedger().entries.size());
}
BENCHMARK(BM_StoreCaptureLedger500Entries)->Unit(benchmark::kMicrosecond);

void BM_StoreSaveLedger500EntriesOnWriter(benchmark::State& run) {
    StoreFixture fixture(1000, 500);
    const WindowActivityLedger ledger = fixture.store->state().activityLedger();
    const WindowActivityLedgerStore files(fixture.store->paths());
    // Waiting for the writer makes the captured references valid for the whole save, and puts the
    // handover between threads into the figure.
    for (auto _ : run) HistoryFile::writer().submitAndWait([&] { files.save(ledger); });
}
BENCHMARK(BM_StoreSaveLedger500EntriesOnWriter)->Unit(benchmark::kMillisecond);

}  // namespace
