#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
