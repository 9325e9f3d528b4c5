#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "RegistryServiceDesk.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using vindrel::benchmarks::ServiceDesk;

namespace {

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
