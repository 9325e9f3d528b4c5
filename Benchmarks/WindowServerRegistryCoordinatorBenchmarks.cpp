/*
 * Measures the registry coordinator end to end over a simulated desktop: the first inventory, a
 * repeated one, single window events, and the replay of events buffered during startup. One
 * fixture owns the world, the store, the stepped workers and the coordinator, and can leave the
 * engine ready or hold it in its loading state. Benchmarks hand inventories and events straight to
 * the coordinator, then pause the timer to check the outcome and run the work that was queued. The
 * log sink and the callback bridge are shared by the whole process, so the fixture resets the
 * bridge at both ends and puts the old sink back when it is destroyed.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RegistryBenchmarkFixtures.hpp"
#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Kind = WindowServerEvent::Kind;

constexpr int processCount = 100;
constexpr int windowsPerProcess = 10;
constexpr int desktopCount = 4;
// Process identifiers run from 1000 to 1099, clear of the coordinator's own identifier of 1.
constexpr std::int32_t firstPID = 1000;

// The registry coordinator over a simulated desktop of 1,000 windows of 100 processes spread over four
// desktops, wired like the program (real store, refresh, metadata, liveness and focus pieces) on the manual
// clock, with the blocking window-server reads on a stepped worker.
struct RegistryDesktop {
    // Taken while members are initialised, before the constructor body installs the null sink; the
    // destructor needs the original to restore it.
    std::shared_ptr<LogSink> previousSink = Logger::sink();
    benchmarks::ScratchFolder folder{"registry-coordinator"};
    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    SerialWorker writer{"RegistryCoordinatorBenchmarkWriter", SerialWorker::Mode::manual};
    // The executor pointer uses the aliasing constructor with an empty owner, so it shares no
    // ownership of the world's executor. That is sound only because the store is declared after
    // the world and its last reference must be gone before the world is destroyed.
    std::shared_ptr<WindowRegistryStateStore> store = WindowRegistryStateStore::create(
        {ApplicationPaths(folder.path / "support"), std::shared_ptr<MainExecutor>(std::shared_ptr<void>(), &world.executor()),
         &writer, NotificationCenter::create(), sequentialUuidGenerator(1u << 20)});
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::manual);
    std::shared_ptr<WindowServerRegistryCoordinator> coordinator;
    // Window numbers, process by process.
    std::vector<std::uint32_t> windows;
    // Counts the store's notifications since construction. Benchmarks compare it before and after
    // a step to see whether that step published.
    std::size_t publishes = 0;
    // While set, reads handed to the inventory worker wait (the engine stays loading).
    bool holdWorker = false;

    RegistryDesktop() {
        Logger::setSink(std::make_shared<benchmarks::NullSink>());
        // The inventory worker is in manual mode, and this hook is what steps it. While the hold
        // is on, the hook reports no work done and leaves the reads queued.
        world.extraWork = [this]() -> std::size_t { return holdWorker ? 0 : inventoryWorker->runPending(); };
        WindowServerCallbackBridge::shared().resetForTesting();
        for (int process = 0; process < processCount; ++process) {
            SimulatedDesktop::Process launched;
            launched.pid = firstPID + process;
            launched.bundleIdentifier = "org.example.app" + std::to_string(process);
            launched.localizedName = "Application " + std::to_string(process);
            desktop.launch(launched);
            for (int index = 0; index < windowsPerProcess; ++index) {
                SimulatedDesktop::Window window;
                window.pid = launched.pid;
                window.title = "Document " + std::to_string(index) + " — Project notes";
                window.frame = WindowFrame{10.0 * index, 20.0 * index, 1200, 800};
                // Desktops are dealt out in turn over the running window index, 250 windows to
                // each. Window 5 of process 1 has index 15, and 15 % 4 is 3, so it goes to desktop
                // 4.
                window.spaces = {static_cast<std::uint64_t>(1 + (process * windowsPerProcess + index) % desktopCount)};
                windows.push_back(desktop.openWindow(window));
            }
        }
        // Makes the first process frontmost. The focus benchmarks depend on this when they choose
        // among the first ten windows.
        desktop.focus(windows.front());
        // Observing starts before the coordinator exists, so publications of the first inventory
        // are counted too.
        store->observe([this](const WindowIndexSnapshot&) { ++publishes; });

        WindowServerRegistryCoordinator::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = &world.executor();
        dependencies.stateStore = store;
        dependencies.activationRequests = std::make_shared<WindowActivationRequests>();
        dependencies.ownProcessIdentifier = 1;
        dependencies.inventoryWorker = inventoryWorker;
        // Uses the interfaces stored in the dependencies a few lines up, so that assignment has to
        // come first.
        dependencies.focusedWindowReader = std::make_shared<WindowServerFocusedWindowWorker>(
            world.axExecutor("Vindrel.AXFocus"), dependencies.interfaces.accessibility, dependencies.interfaces.windowList);
        dependencies.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                  &world.axExecutor("Vindrel.AXTitles"), &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                  &world.axExecutor("Vindrel.AXLiveness")};
        dependencies.host = {"TestOS", "TestOS 7 (benchmark)", "X11/EWMH"};
        coordinator = WindowServerRegistryCoordinator::make(std::move(dependencies));
    }

    ~RegistryDesktop() {
        // Teardown order matters. The coordinator is stopped first, then the hold is lifted, since
        // startLoading() leaves it on and the held reads could not drain otherwise. The second
        // settle runs anything queued by letting the coordinator go.
        coordinator->stop();
        holdWorker = false;
        settle();
        coordinator.reset();
        settle();
        WindowServerCallbackBridge::shared().resetForTesting();
        // The hook captures this fixture and steps its inventory worker, which is destroyed before
        // the world; clearing it keeps the world from calling into a dead member.
        world.extraWork = nullptr;
        Logger::setSink(previousSink);
    }

    void settle() { world.settle(); }
    void advance(TimeInterval seconds) { world.advance(seconds); }

    // Starts the engine and gives it one simulated second. Succeeds only if the coordinator is
    // ready and the store holds as many windows as the desktop opened, so callers must check the
    // result before measuring.
    bool startReady() {
        coordinator->beginInitialization("benchmark");
        advance(1.0);
        return coordinator->lifecycleState().is(WindowServerRegistryLifecycleState::Kind::ready) &&
               store->state().windows().size() == windows.size();
    }
    // Starts the engine with its first inventory read held: the coordinator stays loading.
    WindowServerInventoryResult startLoading() {
        holdWorker = true;
        coordinator->beginInitialization("benchmark");
        settle();
        // Reads the inventory directly from the client, past the held worker, so the caller gets a
        // real answer while the coordinator is still waiting for its own. The caller then passes
        // it to completeInventory() itself.
        return coordinator->client()->inventory();
    }

    WindowServerEvent event(Kind kind, std::uint32_t windowID) {
        WindowServerEvent made;
        made.kind = kind;
        made.windowID = windowID;
        // Both stamps come from the simulated clock, so an event's age follows the world's time
        // and not the real time of the run.
        made.arrivedAt = world.clock().date();
        made.arrivedAtUptime = world.clock().now();
        return made;
    }
    // Passes the coordinator's current client generation, so the event is not presented as coming
    // from an earlier client.
    void deliver(const WindowServerEvent& made) { coordinator->handle(made, coordinator->clientGeneration()); }
    // Walks through the store's windows one by one, so it is called with the timer paused.
    bool lists(std::uint32_t number) const {
        for (const auto& [node, window] : store->state().windows())
            if (window.nativeWindowNumber == static_cast<std::int64_t>(number)) return true;
        return false;
    }
};

// The first inventory of a fresh engine: plan, subscription, identities, the reconcile with its publish, the
// ready line and the metadata requests.
void BM_RegistryCoordinatorFirstInventory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<RegistryDesktop>();
        const auto inventory = bench->startLoading();
        state.ResumeTiming();
        // The inventory was read beforehand, so the figure covers its processing and not the
        // window-server query.
        bench->coordinator->completeInventory(inventory, "startup");
        state.PauseTiming();
        // Both conditions must hold for a valid pass: the windows are in the store, and observers
        // were told at least once.
        if (bench->store->state().windows().size() != bench->windows.size() || bench->publishes == 0) {
            state.SkipWithError("the first inventory did not install");
            break;
        }
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegistryCoordinatorFirstInventory)->Unit(benchmark::kMillisecond);

// An inventory of the windows the registry already holds, as every confirmation and desktop change brings.
void BM_RegistryCoordinatorHeldInventory(benchmark::State& state) {
    RegistryDesktop bench;
    if (!bench.startReady()) {
        state.SkipWithError("the engine did not become ready");
        return;
    }
    // Read once and reused in each pass, which keeps the query out of the figure and the content
    // unchanged.
    const WindowServerInventoryResult inventory = bench.coordinator->client()->inventory();
    for (auto _ : state) {
        const std::size_t publishes = bench.publishes;
        bench.coordinator->completeInventory(inventory, "benchmark");
        state.PauseTiming();
        // A pass without a publication is acceptable by itself, because the inventory may bring
        // nothing new. It counts as a failure only when the number of windows in the store is
        // wrong as well.
        if (bench.publishes == publishes && bench.store->state().windows().size() != bench.windows.size()) {
            state.SkipWithError("the inventory did not install");
            break;
        }
        // Runs the follow-up work of this pass untimed, so that it does not pile up into the next.
        bench.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegistryCoordinatorHeldInventory)->Unit(benchmark::kMillisecond);

// One notification of a ready engine; every 256 the queued work it asked for runs, untimed.
template <typename Deliver>
void measureEvents(benchmark::State& state, RegistryDesktop& bench, Deliver deliver) {
    std::size_t index = 0;
    for (auto _ : state) {
        deliver(index);
        // The counter is raised before the test, so the first pause comes after 256 deliveries.
        // Running the backlog in batches keeps the queue bounded while pausing the timer rarely
        // enough not to swamp a short measurement.
        if (++index % 256 == 0) {
            state.PauseTiming();
            bench.advance(0.2);
            state.ResumeTiming();
        }
    }
}

void BM_RegistryCoordinatorWindowMoved(benchmark::State& state) {
    RegistryDesktop bench;
    if (!bench.startReady()) {
        state.SkipWithError("the engine did not become ready");
        return;
    }
    measureEvents(state, bench, [&bench](std::size_t index) {
        // Cycles through the 1,000 windows, so consecutive events name different windows, and ten
        // in a row share a process.
        bench.deliver(bench.event(Kind::windowMoved, bench.windows[index % bench.windows.size()]));
    });
}
BENCHMARK(BM_RegistryCoordinatorWindowMoved)->Unit(benchmark::kMicrosecond);

// A known window of the frontmost application gains focus: a read of that application is scheduled.
void BM_RegistryCoordinatorKnownWindowFocused(benchmark::State& state) {
    RegistryDesktop bench;
    if (!bench.startReady()) {
        state.SkipWithError("the engine did not become ready");
        return;
    }
    measureEvents(state, bench, [&bench](std::size_t index) {
        // The modulus limits the choice to the first ten windows, which belong to the process
        // focused in the fixture.
        bench.deliver(bench.event(Kind::windowFocused, bench.windows[index % windowsPerProcess]));
    });
}
BENCHMARK(BM_RegistryCoordinatorKnownWindowFocused)->Unit(benchmark::kMicrosecond);

// A listed window is destroyed: it leaves the registry, which publishes, and the subscription shrinks. Untimed,
// a new window of the same process opens and is discovered in its place.
void BM_RegistryCoordinatorWindowDestroyed(benchmark::State& state) {
    RegistryDesktop bench;
    if (!bench.startReady()) {
        state.SkipWithError("the engine did not become ready");
        return;
    }
    std::size_t index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The slot is refilled with the replacement's number below, so when the index wraps after
        // 1,000 passes it finds an open window again.
        const std::size_t slot = index++ % bench.windows.size();
        const std::uint32_t victim = bench.windows[slot];
        const std::size_t publishes = bench.publishes;
        state.ResumeTiming();
        bench.deliver(bench.event(Kind::windowDestroyed, victim));
        state.PauseTiming();
        // Requires a publication as well as the window's absence, since the figure is meant to
        // include both.
        if (bench.publishes == publishes || bench.lists(victim)) {
            state.SkipWithError("the destroy did not remove the window");
            break;
        }
        // Copied before the window is closed, because the replacement takes over its process,
        // title, frame and spaces.
        const auto old = *bench.desktop.window(victim);
        bench.desktop.closeWindow(victim);
        SimulatedDesktop::Window replacement = old;
        // Clears the copied number so the replacement does not ask for the victim's; openWindow()
        // returns the number it actually has.
        replacement.number = 0;
        bench.windows[slot] = bench.desktop.openWindow(replacement);
        // Gives the engine simulated time to discover the new window, which the check below
        // confirms. A pass that skipped this would leave the registry one window smaller for the
        // next.
        bench.advance(0.3);
        if (!bench.lists(bench.windows[slot])) {
            state.SkipWithError("the replacement window was not discovered");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegistryCoordinatorWindowDestroyed)->Unit(benchmark::kMillisecond);

// The first inventory again, with 256 notifications buffered while it ran (focus changes of the frontmost
// application's windows and moves): its figure less the first inventory's is the replay's cost.
void BM_RegistryCoordinatorFirstInventoryReplaying256Events(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<RegistryDesktop>();
        const auto inventory = bench->startLoading();
        for (std::size_t index = 0; index < 256; ++index) {
            // Moves the simulated time by a millisecond between events. The worker is still held,
            // so the engine stays in its loading state.
            bench->world.executor().advance(0.001);
            // Even steps focus one of the first ten windows; odd steps move a window of process
            // 50. Step 6 focuses window index 3, and step 7 moves index 503.
            const std::uint32_t window = bench->windows[(index / 2) % windowsPerProcess + (index % 2) * 500];
            bench->deliver(bench->event(index % 2 == 0 ? Kind::windowFocused : Kind::windowMoved, window));
        }
        // If fewer events had been buffered, the difference from the plain first inventory would
        // no longer be the cost of 256 events.
        if (bench->coordinator->startupEvents().events.size() != 256) {
            state.SkipWithError("the events were not buffered");
            break;
        }
        state.ResumeTiming();
        bench->coordinator->completeInventory(inventory, "startup");
        state.PauseTiming();
        // The buffer is checked with no settling in between, so the replay has to happen inside
        // completeInventory() and therefore within the timed part.
        if (!bench->coordinator->startupEvents().events.empty()) {
            state.SkipWithError("the buffered events were not replayed");
            break;
        }
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegistryCoordinatorFirstInventoryReplaying256Events)->Unit(benchmark::kMillisecond);

}  // namespace
