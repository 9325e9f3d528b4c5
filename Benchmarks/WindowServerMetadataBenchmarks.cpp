/*
 * Measures how the metadata coordinator settles batches of window candidates and installs metadata
 * answers into a registry of 1,000 windows. A shared fixture fills a real store, then puts a
 * coordinator over it whose enricher leaves its requests unanswered, so the pending state is under
 * the benchmark's control. Reconciling is timed both with requests already pending and from a
 * freshly reset coordinator. Installing is timed with a hand-built answer for one process, and a
 * companion benchmark times the publication alone. Work queued on the manual executor runs when a
 * benchmark drains it.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::benchmarks;

namespace {

using E = WindowRegistryEvent;
using Result = WindowServerMetadataEnrichmentResult;

// An enricher that never answers, so every request stays pending.
class SilentEnricher final : public WindowServerMetadataEnriching {
public:
    Task<Result> enrich(std::vector<WindowServerMetadataRequest>, NativeWindowIDProvider) override {
        auto made = makeOneShot<Result>();
        // Keeping the resolver here holds the request open for as long as the enricher lives.
        // Nothing removes entries, so the list grows by one with each call.
        resolvers_.push_back(made.second);
        return wait(std::move(made.first));
    }

private:
    // The one-shot is taken by value so that it lives in the coroutine's own frame while the wait
    // is suspended; a reference to the caller's local would dangle. A wait that ends without a
    // value gives an empty result.
    static Task<Result> wait(OneShot<Result> shot) {
        auto result = co_await std::move(shot);
        co_return result.value_or(Result{});
    }
    std::vector<OneShotResolver<Result>> resolvers_;
};

// A registry of `processes` x `windowsPerProcess` windows and the metadata coordinator over it, with the
// executors in manual mode so nothing runs unless the benchmark says so.
struct MetadataDesktop {
    benchmarks::ScratchFolder folder{"metadata"};
    // Declared ahead of the AX executors, the store and the coordinator because they are given
    // pointers to it. Members are destroyed in reverse order, so the coordinator's own reference
    // goes before the executors it was given as raw pointers.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    SerialWorker writer{"MetadataBenchWriter", SerialWorker::Mode::manual};
    std::unique_ptr<RegistryBlockingAXExecutor> titles = RegistryBlockingAXExecutor::make(
        RegistryAXExecutors::titles, RegistryBlockingAXExecutor::Mode::manual, executor.get());
    std::unique_ptr<RegistryBlockingAXExecutor> subscriptions = RegistryBlockingAXExecutor::make(
        RegistryAXExecutors::titleSubscriptions, RegistryBlockingAXExecutor::Mode::manual, executor.get());
    std::unique_ptr<RegistryBlockingAXExecutor> livenessReads = RegistryBlockingAXExecutor::make(
        RegistryAXExecutors::liveness, RegistryBlockingAXExecutor::Mode::manual, executor.get());
    std::shared_ptr<WindowRegistryStateStore> store;
    std::shared_ptr<WindowServerMetadataCoordinator> coordinator;
    std::vector<WindowServerMetadataCandidate> candidates;

    MetadataDesktop(int processes, int windowsPerProcess) {
        store = WindowRegistryStateStore::create({ApplicationPaths(folder.path / "support"), executor, &writer,
                                                  NotificationCenter::create(), sequentialUuidGenerator(1u << 30)});
        E::InventoryReconciled inventory;
        for (int process = 0; process < processes; ++process) {
            const auto id = registryProcess(process);
            inventory.applications.emplace(id, ApplicationRecord{id.bundleIdentifier, id.processIdentifier,
                                                                 "Application " + std::to_string(process), false, true,
                                                                 id.launchedAt});
            for (int window = 0; window < windowsPerProcess; ++window) {
                const WindowRegistryWindowSeed seed = registrySeed(process, window);
                inventory.windows.push_back(seed);
                WindowServerMetadataCandidate candidate;
                // The registry keeps a wider, optional window number. The seed must carry one
                // here, and it has to fit in 32 bits.
                candidate.rawWindow.windowID = static_cast<std::uint32_t>(*seed.nativeWindowNumber);
                candidate.rawWindow.processIdentifier = id.processIdentifier;
                candidate.rawWindow.attributes = 0x2;
                candidate.rawWindow.spaceIDs = seed.spaceIDs;
                candidate.rawWindow.title = seed.title;
                candidate.nativeKey = *seed.nativeKey();
                candidate.nodeID = seed.nodeID;
                // Candidates are appended process by process, so the first windowsPerProcess
                // entries belong to process 0. The installation benchmark relies on this order
                // when it slices out one process.
                candidates.push_back(candidate);
            }
        }
        inventory.currentSpaceIDs = {1};
        inventory.allowsWindowRemoval = true;
        // The store holds the windows before the coordinator is made, so the candidates' node IDs
        // can already be found in its state.
        store->apply(E{store->nextSequence(), inventory}, true);

        WindowServerMetadataCoordinator::Dependencies dependencies;
        dependencies.stateStore = store;
        dependencies.enricher = std::make_shared<SilentEnricher>();
        dependencies.executor = executor.get();
        dependencies.titleExecutor = titles.get();
        dependencies.titleSubscriptionExecutor = subscriptions.get();
        dependencies.livenessExecutor = livenessReads.get();
        coordinator = WindowServerMetadataCoordinator::make(std::move(dependencies));
    }
};

// Every process already has the same read pending: the batch is settled against it and nothing starts.
void BM_MetadataReconcileNothingToStart(benchmark::State& state) {
    MetadataDesktop desktop(100, 10);
    // This untimed call starts the reads and the drain lets them reach the enricher, which leaves
    // them pending. The timed calls then pass the same candidates again.
    desktop.coordinator->reconcile(desktop.candidates, true, false);
    desktop.executor->runUntilIdle();
    for (auto _ : state) {
        desktop.coordinator->reconcile(desktop.candidates, true, false);
        benchmark::DoNotOptimize(desktop.coordinator.get());
    }
    // A probe and not a count: one lookup decides between 100, the number of processes, and 0. A
    // figure of 0 means the loop did not measure the case it is meant to.
    state.counters["pendingRequests"] = static_cast<double>(desktop.coordinator->pendingRequest(1000) ? 100 : 0);
}
BENCHMARK(BM_MetadataReconcileNothingToStart)->Unit(benchmark::kMicrosecond);

// Every window is new: one read starts per process.
void BM_MetadataReconcileAllNew(benchmark::State& state) {
    MetadataDesktop desktop(100, 10);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset the second pass would find the first pass's requests pending and
        // measure the case above. The drain runs whatever is still queued before the clock starts
        // again.
        desktop.coordinator->reset();
        desktop.executor->runUntilIdle();
        state.ResumeTiming();
        desktop.coordinator->reconcile(desktop.candidates, true, false);
    }
    desktop.coordinator->reset();
    desktop.executor->runUntilIdle();
}
BENCHMARK(BM_MetadataReconcileAllNew)->Unit(benchmark::kMicrosecond);

// One process's answer of 50 windows into a registry of 1,000. Every pass moves the windows' metadata stamps,
// so each ends with one publication (measured on its own below).
void BM_MetadataInstallFiftyWindows(benchmark::State& state) {
    MetadataDesktop desktop(20, 50);
    // Leaves requests pending for the candidates before an answer is installed by hand.
    desktop.coordinator->reconcile(desktop.candidates, true, false);
    desktop.executor->runUntilIdle();
    // With 50 windows per process, the first 50 candidates are exactly the windows of process 0.
    const std::vector<WindowServerMetadataCandidate> process(desktop.candidates.begin(), desktop.candidates.begin() + 50);
    Result result;
    std::unordered_map<WindowNodeID, std::uint64_t> revisions;
    for (const auto& candidate : process) {
        WindowServerAXMetadata record;
        record.processIdentifier = candidate.rawWindow.processIdentifier;
        record.windowID = candidate.rawWindow.windowID;
        record.title = candidate.rawWindow.title;
        record.role = "AXWindow";
        record.subrole = "AXStandardWindow";
        result.metadata.push_back(record);
        // Title revisions are read before the first installation and the same values are passed on
        // each later one. The at() call throws if a candidate's node is missing from the store.
        revisions.emplace(candidate.nodeID, desktop.store->state().windows().at(candidate.nodeID).titleRevision);
    }
    // One identifier is enough because the 50 records share a single process.
    result.verifiedProcessIdentifiers = {process.front().rawWindow.processIdentifier};
    // An untimed first installation, so the loop repeats a settled case and does not include the
    // first arrival of titles and roles.
    desktop.coordinator->installMetadata(result, process, revisions, {1});
    for (auto _ : state) {
        desktop.coordinator->installMetadata(result, process, revisions, {1});
        benchmark::DoNotOptimize(desktop.coordinator.get());
    }
}
BENCHMARK(BM_MetadataInstallFiftyWindows)->Unit(benchmark::kMicrosecond);

// What the installation above spends publishing its one change: subtract it to read the installation alone.
void BM_MetadataInstallPublication(benchmark::State& state) {
    // The same 20 by 50 layout as the installation benchmark; the two figures can be subtracted
    // only while the registries are equally large.
    MetadataDesktop desktop(20, 50);
    for (auto _ : state) desktop.store->publishNow();
}
BENCHMARK(BM_MetadataInstallPublication)->Unit(benchmark::kMicrosecond);

}  // namespace
