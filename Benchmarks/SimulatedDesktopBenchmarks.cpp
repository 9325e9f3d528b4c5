/*
 * Times two kinds of window reading against a simulated desktop instead of a live one. The first
 * walks the window-server interface directly: displays, then the windows of each desktop, then one
 * query for all the numbers found. The second sends a metadata request through the enrichment
 * worker as a coroutine, which finishes while the simulated world is settled by hand. Both build
 * their desktop once, before the loop, and clear its log in each pass.
 */
#include <benchmark/benchmark.h>

#include <set>

#include "SimulatedDesktop/SimulatedDesktop.hpp"
#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnrichmentWorker.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

// The window-server calls of one full inventory on a desktop of 1,000 windows over four desktops:
// the display topology, one list per desktop and one query of every window listed.
static void BM_SimulatedInventoryOfThousandWindows(benchmark::State& state) {
    ManualExecutor executor;
    auto desktop = std::make_shared<SimulatedDesktop>(executor);
    for (std::int32_t app = 0; app < 50; ++app) {
        SimulatedDesktop::Process process;
        process.pid = 1000 + app;
        process.bundleIdentifier = "app.bench" + std::to_string(app);
        desktop->launch(process);
    }
    // Spreads the windows evenly: 20 to a process and 250 to a desktop. Window 7 belongs to
    // process 1007 and is on desktop 4.
    for (int i = 0; i < 1000; ++i) {
        SimulatedDesktop::Window window;
        window.pid = 1000 + i % 50;
        window.title = "Window " + std::to_string(i);
        window.spaces = {static_cast<std::uint64_t>(1 + i % 4)};
        desktop->openWindow(window);
    }
    auto server = desktop->interfaces().windowServerLoader->load().interface;
    for (auto _ : state) {
        const auto connection = server->mainConnectionID();
        auto displays = server->copyManagedDisplaySpaces(connection);
        // A set, so that a window listed on several desktops would be queried once; it also puts
        // the numbers in ascending order.
        std::set<std::uint32_t> numbers;
        for (const auto& display : *displays)
            for (const auto& space : display.at("Spaces")) {
                auto listed = server->copyWindowsWithOptionsAndTags(connection, 0, {space.at("ManagedSpaceID").get<std::uint64_t>()}, 7, 0, 0);
                for (const auto& number : *listed)
                    if (number) numbers.insert(static_cast<std::uint32_t>(*number));
            }
        auto rows = server->queryWindows(connection, std::vector<std::uint32_t>(numbers.begin(), numbers.end()));
        benchmark::DoNotOptimize(rows);
        // Cleared within the timed part, so a pass does not inherit the log of the passes before
        // it.
        desktop->clearLog();
    }
}
BENCHMARK(BM_SimulatedInventoryOfThousandWindows)->Unit(benchmark::kMillisecond);

namespace {

// The parameters are taken by value so that the coroutine's frame owns them: the request list
// built at the call is gone once the spawn statement ends, while the work may still be waiting.
Task<WindowServerMetadataEnrichmentResult> enrichOnce(std::shared_ptr<WindowServerMetadataEnrichmentWorker> worker,
                                                      std::vector<WindowServerMetadataRequest> requests,
                                                      NativeWindowIDProvider provider) {
    auto enriching = worker->enrich(requests, provider);
    auto result = co_await std::move(enriching);
    co_return result;
}

}  // namespace

// One enrichment of an application with fifty windows, every one requested: the executor hop, the window
// list, and the number, title, role and subrole of each window on the simulated desktop.
static void BM_EnrichmentOfFiftyWindowsOfOneProcess(benchmark::State& state) {
    SimulatedWorld world;
    SimulatedDesktop::Process process;
    process.pid = 10;
    process.bundleIdentifier = "app.bench";
    world.desktop().launch(process);
    WindowServerMetadataRequest request{10, {}, {}};
    for (int i = 0; i < 50; ++i) {
        SimulatedDesktop::Window window;
        window.pid = 10;
        window.title = "Document " + std::to_string(i) + " — Project notes";
        // The request collects the identifiers the desktop hands out, so it asks for exactly the
        // windows opened here.
        request.windowIDs.insert(world.desktop().openWindow(window));
    }
    const auto system = world.interfaces();
    auto worker = std::make_shared<WindowServerMetadataEnrichmentWorker>(world.axExecutor("Vindrel.AXMetadata"),
                                                                         system.accessibility);
    // Built from a dereferenced interface that `system` holds, so `system` stays in scope for the
    // whole loop.
    const NativeWindowIDProvider provider({}, false, *system.accessibility);
    for (auto _ : state) {
        auto handle = spawn(world.executor(), enrichOnce(worker, {request}, provider));
        // Runs the spawned work to its end on this thread; the handle's value is read only after
        // that.
        world.settle();
        auto result = handle.value();
        // Guards the measurement: a missing result or fewer than 50 entries would make the
        // enrichment look faster than it is.
        if (!result || result->metadata.size() != 50) state.SkipWithError("the enrichment did not read every window");
        benchmark::DoNotOptimize(result);
        world.desktop().clearLog();
    }
}
BENCHMARK(BM_EnrichmentOfFiftyWindowsOfOneProcess)->Unit(benchmark::kMicrosecond);
