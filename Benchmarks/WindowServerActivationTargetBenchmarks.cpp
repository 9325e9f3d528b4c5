/*
 * Times two questions the coordinator answers when a window is to be activated: whether a chosen
 * target is still valid, and whether a frontmost-fallback permit can be issued. ReadyRegistry
 * builds a simulated desktop, starts a coordinator and a store on it, and steps the simulated time
 * until the inventory should be in. It then begins an activation request for one known window.
 * Both benchmarks first check that the request exists and that the coordinator reports ready,
 * since otherwise they would time a refusal.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// A ready registry coordinator over a simulated desktop of 1,000 windows of 50 applications, all on the
// current desktop, with the inventory read inline.
struct ReadyRegistry {
    // The process identifier in the name keeps two runs at the same time out of each other's
    // files.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vindrel-activation-target-benchmark-" + std::to_string(::getpid()));
    SimulatedWorld world;
    SerialWorker writer{"ActivationTargetBenchWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<WindowRegistryStateStore> store;
    std::shared_ptr<WindowActivationRequests> requests = std::make_shared<WindowActivationRequests>();
    std::shared_ptr<WindowServerRegistryCoordinator> coordinator;
    // Stays null when the target window does not turn up in the store, which the benchmarks test
    // before they use it.
    std::shared_ptr<WindowActivationRequest> request;

    ReadyRegistry() {
        std::filesystem::create_directories(folder);
        // The bridge is shared by the whole process, so it is reset here and again in the
        // destructor; otherwise one fixture could leave state behind for the next.
        WindowServerCallbackBridge::shared().resetForTesting();
        for (std::int32_t app = 0; app < 50; ++app) {
            SimulatedDesktop::Process process;
            process.pid = 1000 + app;
            process.bundleIdentifier = "app.bench" + std::to_string(app);
            process.localizedName = "Application " + std::to_string(app);
            world.desktop().launch(process);
        }
        std::uint32_t target = 0;
        for (int i = 0; i < 1000; ++i) {
            SimulatedDesktop::Window window;
            // Deals the windows out in turn, 20 to each application: window 123 belongs to process
            // 1023.
            window.pid = 1000 + i % 50;
            window.title = "Document " + std::to_string(i) + " — Project notes";
            const auto number = world.desktop().openWindow(window);
            // The first window opened, of process 1000, is the target. Its number is known only
            // once the desktop has returned it.
            if (i == 0) target = number;
        }
        world.desktop().focus(target);
        // A shared pointer built on an empty owner points at the executor without owning it. The
        // world keeps the executor, and as an earlier member it outlives the store.
        store = WindowRegistryStateStore::create({ApplicationPaths(folder / "support"),
                                                  std::shared_ptr<MainExecutor>(std::shared_ptr<void>(), &world.executor()),
                                                  &writer, NotificationCenter::create(), sequentialUuidGenerator(1u << 20)});
        WindowServerRegistryCoordinator::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = &world.executor();
        dependencies.stateStore = store;
        dependencies.activationRequests = requests;
        // Lies outside the range 1000 to 1049 of the simulated applications, so none of them is
        // taken for the program itself.
        dependencies.ownProcessIdentifier = 1;
        dependencies.inventoryWorker =
            std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::inlineOnCaller);
        dependencies.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                  &world.axExecutor("Vindrel.AXTitles"), &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                  &world.axExecutor("Vindrel.AXLiveness")};
        coordinator = WindowServerRegistryCoordinator::make(std::move(dependencies));
        coordinator->beginInitialization("benchmark");
        // Initialization continues on the simulated executors, so time has to be advanced before
        // the store can be searched for the target.
        world.advance(1);
        for (const auto& [node, window] : store->state().windows()) {
            // The stored number is optional; an empty one compares unequal and is skipped.
            if (window.nativeWindowNumber != static_cast<std::int64_t>(target)) continue;
            WindowItem item;
            // The node comes from the store's own entry, so the request names the window exactly
            // as the registry knows it.
            item.identity.nodeID = node;
            item.identity.processInstanceID = window.processInstanceID;
            item.identity.bundleIdentifier = window.processInstanceID.bundleIdentifier;
            item.identity.processIdentifier = window.processInstanceID.processIdentifier;
            item.identity.windowNumber = window.nativeWindowNumber;
            request = requests->begin(item);
        }
    }
    // The order matters: stopping may leave work queued, which is settled while the coordinator
    // still exists, and releasing it may queue more, which is settled before the bridge is reset
    // and the folder removed.
    ~ReadyRegistry() {
        coordinator->stop();
        world.settle();
        coordinator.reset();
        world.settle();
        WindowServerCallbackBridge::shared().resetForTesting();
        std::filesystem::remove_all(folder);
    }
};

}  // namespace

// Whether the chosen window may still be activated: the store lookup, the closure set and the presentation.
static void BM_ValidateActivationTargetOfThousandWindows(benchmark::State& state) {
    ReadyRegistry registry;
    if (!registry.request || registry.coordinator->lifecycleState().description() != "ready") {
        state.SkipWithError("the registry did not become ready");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(registry.coordinator->validateActivationTarget(registry.request));
    // Shows the size the figure belongs to, read from the store itself.
    state.counters["windows"] = static_cast<double>(registry.store->state().windows().size());
}
BENCHMARK(BM_ValidateActivationTargetOfThousandWindows);

// A frontmost-fallback permit: the registry snapshot, the desktop-safety rule over the application's windows
// and the store's permit bookkeeping.
static void BM_FrontmostFallbackPermitOfThousandWindows(benchmark::State& state) {
    ReadyRegistry registry;
    if (!registry.request || registry.coordinator->lifecycleState().description() != "ready") {
        state.SkipWithError("the registry did not become ready");
        return;
    }
    // Copied once before the loop, so that fetching the identity from the request is not timed.
    const WindowIdentity target = registry.request->item().identity;
    for (auto _ : state) {
        auto permit = registry.coordinator->frontmostFallbackPermit(target);
        benchmark::DoNotOptimize(permit);
        // Used up, as an activation would, so the store's watch list stays at one.
        if (permit) permit->finish();
    }
}
BENCHMARK(BM_FrontmostFallbackPermitOfThousandWindows)->Unit(benchmark::kMicrosecond);
