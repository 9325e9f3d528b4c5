#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

class NullSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

// The registry service, ready, over a simulated desktop of 50 applications with 20 windows each, on the
// manual clock with the world's stepped Accessibility executors; the first window is focused.
struct ServiceDesk {
    SimulatedWorld world;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vindrel-service-bench-" + std::to_string(::getpid()));
    SerialWorker writer{"ServiceBenchWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::inlineOnCaller);
    std::shared_ptr<LogSink> previousSink = Logger::sink();
    std::shared_ptr<WindowRegistryService> service;

    template <class T>
    static std::shared_ptr<T> borrowed(T& object) {
        return std::shared_ptr<T>(&object, [](T*) {});
    }

    explicit ServiceDesk(int applications = 50, int windowsEach = 20) {
        Logger::setSink(std::make_shared<NullSink>());
        WindowServerCallbackBridge::shared().resetForTesting();
        auto& desktop = world.desktop();
        std::uint32_t first = 0;
        for (int app = 0; app < applications; ++app) {
            SimulatedDesktop::Process process;
            process.pid = 100 + app;
            process.bundleIdentifier = "org.example.App" + std::to_string(app);
            process.localizedName = "App " + std::to_string(app);
            desktop.launch(process);
            for (int index = 0; index < windowsEach; ++index) {
                SimulatedDesktop::Window window;
                window.pid = process.pid;
                window.title = "Document " + std::to_string(index);
                const auto number = desktop.openWindow(window);
                if (first == 0) first = number;
            }
        }
        WindowRegistryService::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = borrowed<MainExecutor>(world.executor());
        dependencies.paths = ApplicationPaths(folder);
        dependencies.ownProcessIdentifier = 1;
        dependencies.persistenceWorker = &writer;
        dependencies.notificationCenter = NotificationCenter::create();
        dependencies.activationExecutor = borrowed(world.axExecutor("Vindrel.AXActivation"));
        dependencies.focusExecutor = borrowed(world.axExecutor("Vindrel.AXFocus"));
        dependencies.isTrusted = [] { return true; };
        dependencies.creationInstall = [](std::int32_t, std::function<void()>) { return noSubscription(); };
        auto loader = dependencies.interfaces.windowServerLoader;
        dependencies.adjustCoordinator = [this, loader](WindowServerRegistryCoordinator::Dependencies& coordinator) {
            coordinator.clientFactory = [this, loader]() -> std::shared_ptr<WindowServerProviding> {
                return std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock());
            };
            coordinator.inventoryWorker = inventoryWorker;
            coordinator.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                     &world.axExecutor("Vindrel.AXTitles"),
                                     &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                     &world.axExecutor("Vindrel.AXLiveness")};
        };
        service = WindowRegistryService::make(std::move(dependencies));
        service->start();
        advance(2.0);
        desktop.focus(first);
        advance(2.0);
    }
    ~ServiceDesk() {
        service->stop();
        world.settle();
        service.reset();
        world.settle();
        WindowServerCallbackBridge::shared().resetForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        Logger::setSink(previousSink);
    }

    static Task<RegistryWindowCreationObserver::SubscriptionRef> noSubscription() { co_return nullptr; }

    void advance(TimeInterval seconds) {
        const TimeInterval target = world.clock().now() + seconds;
        world.settle();
        while (auto next = world.executor().nextDueTime()) {
            if (*next > target) break;
            world.executor().advance(std::max<TimeInterval>(*next - world.clock().now(), 0));
            world.settle();
        }
        world.executor().advance(std::max<TimeInterval>(target - world.clock().now(), 0));
        world.settle();
    }

    template <class T>
    std::optional<T> run(Task<T> task) {
        auto handle = spawn(world.executor(), std::move(task));
        world.settle();
        for (int step = 0; !handle.isFinished() && step < 100; ++step) advance(0.005);
        if (!handle.isFinished()) return std::nullopt;
        return *handle.value();
    }
};

void BM_RegistryServiceCurrentSnapshot(benchmark::State& state) {
    ServiceDesk desk;
    if (desk.service->currentSnapshot().windows.size() != 1000) state.SkipWithError("not 1,000 windows");
    for (auto _ : state) benchmark::DoNotOptimize(desk.service->currentSnapshot());
}
BENCHMARK(BM_RegistryServiceCurrentSnapshot)->Unit(benchmark::kMicrosecond);

void BM_RegistryServiceWindowEngineStatus(benchmark::State& state) {
    ServiceDesk desk;
    for (auto _ : state) benchmark::DoNotOptimize(desk.service->windowEngineStatus());
}
BENCHMARK(BM_RegistryServiceWindowEngineStatus);

// The registry's share of a hold-to-switch gesture: the preparation, two currency checks, the session, the
// snapshot and the focused window. The preparation's focus read and deadline run on the manual clock, so the
// figure also holds the stepping of the whole simulated desktop (its metadata and liveness timers) through
// the 0.08 s deadline: an upper bound of the registry's own cost.
// What the switcher asks once a preparation is in hand: two currency checks, the session, the snapshot and
// the focused window.
void sessionSteps(WindowRegistryService& service, const WindowSwitcherPreparationResult& prepared) {
    benchmark::DoNotOptimize(service.isSwitcherPreparationCurrent(prepared));
    benchmark::DoNotOptimize(service.isSwitcherPreparationCurrent(prepared));
    benchmark::DoNotOptimize(service.beginSwitcherSession());
    benchmark::DoNotOptimize(service.currentSnapshot());
    benchmark::DoNotOptimize(service.currentFocusedWindowIdentity());
    service.endSwitcherSession();
}

void BM_RegistryServiceHoldToSwitchShare(benchmark::State& state) {
    ServiceDesk desk;
    for (auto _ : state) {
        const auto prepared = desk.run(desk.service->prepareForSwitcher({}));
        if (!prepared || !*prepared) {
            state.SkipWithError("no preparation");
            break;
        }
        sessionSteps(*desk.service, **prepared);
    }
}
BENCHMARK(BM_RegistryServiceHoldToSwitchShare)->Unit(benchmark::kMillisecond);

// The synchronous part of that share, once a preparation is in hand.
void BM_RegistryServiceSwitcherSessionSteps(benchmark::State& state) {
    ServiceDesk desk;
    const auto prepared = desk.run(desk.service->prepareForSwitcher({}));
    if (!prepared || !*prepared) {
        state.SkipWithError("no preparation");
        return;
    }
    for (auto _ : state) sessionSteps(*desk.service, **prepared);
}
BENCHMARK(BM_RegistryServiceSwitcherSessionSteps)->Unit(benchmark::kMicrosecond);

// A burst of window events in one coalesced publish: 100 title changes of different windows applied to the
// registry the service owns, then the one publish to three observers (the shell, the sidebar and the switcher
// each observe the service). The "per_event" counter is the cost of one event, its share of the publish included.
void BM_RegistryServiceHundredWindowEventsInOnePublish(benchmark::State& state) {
    ServiceDesk desk;
    auto& store = desk.service->stateStore();
    std::vector<WindowRegistryWindowSeed> seeds;
    for (const auto& [node, window] : store.state().windows()) {
        if (seeds.size() == 100) break;
        WindowRegistryWindowSeed seed;
        static_cast<WindowRegistryWindowFacts&>(seed) = window;
        seed.observedAt = window.lastSeenAt;
        seeds.push_back(seed);
    }
    if (seeds.size() != 100 || store.state().windows().size() != 1000) {
        state.SkipWithError("not 1,000 windows");
        return;
    }
    std::vector<Uuid> observers;
    for (int i = 0; i < 3; ++i)
        observers.push_back(desk.service->observe(
            [](const WindowIndexSnapshot& snapshot) { benchmark::DoNotOptimize(snapshot.windows.data()); }));
    std::uint64_t round = 0;
    for (auto _ : state) {
        const std::string title = "Document, version " + std::to_string(++round);
        for (auto& seed : seeds) {
            seed.title = title;
            seed.observedAt = seed.observedAt.addingTimeInterval(1);
            benchmark::DoNotOptimize(store.apply({store.nextSequence(), WindowRegistryEvent::WindowUpsert{seed}}, false));
        }
        store.publishNow();
    }
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(seeds.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    for (const auto& token : observers) desk.service->removeObserver(token);
}
BENCHMARK(BM_RegistryServiceHundredWindowEventsInOnePublish)->Unit(benchmark::kMicrosecond);

}  // namespace
