/*
 * Measures the scheduling around window-server refreshes: bursts of inventory and state requests,
 * the deferral check, and the evaluation of a space transition. The burst benchmarks build a fresh
 * coordinator per pass over a server that answers with nothing, time only the requests, then move
 * a manual clock forward untimed and count the completions. The last two keep one object in a
 * fixed state, a held lease or a transition still being confirmed, and time repeated questions to
 * it.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerRefreshCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerSpaceTransitionCoordinator.hpp"

using namespace vindrel;

namespace {

// Answers at once with nothing, so that only the scheduling is measured.
class EmptyWindowServer final : public WindowServerProviding {
public:
    int resolvedSymbolCount() const override { return 17; }
    std::optional<int> eventProfileMajorVersion() const override { return 15; }
    bool requiresCompatibilityProbe() const override { return false; }
    void start(WindowServerEventHandler) override {}
    void subscribe(const std::set<std::uint32_t>&) override {}
    WindowServerInventory inventory() override { return {}; }
    std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>&) override { return {}; }
};

// The coordinator is given the address of this object, so it lives at namespace scope and outlasts
// each fixture.
const RegistryActivationTraceSwitches tracingOff{};

struct CountingCoordinator {
    ManualExecutor executor;
    // Work handed to this worker runs on the calling thread, so no other thread has to be waited
    // for before the counters are read.
    std::shared_ptr<SerialWorker> worker = std::make_shared<SerialWorker>("bench", SerialWorker::Mode::inlineOnCaller);
    int inventories = 0;
    int batches = 0;
    std::shared_ptr<WindowServerRefreshCoordinator> coordinator;

    CountingCoordinator() {
        WindowServerRefreshCoordinator::Callbacks callbacks;
        // Both callbacks capture this, so the fixture must stay at one address; the benchmarks
        // hold it by unique_ptr.
        callbacks.inventoryCompleted = [this](const WindowServerInventoryResult&, const std::string&) { ++inventories; };
        callbacks.stateCompleted = [this](const WindowServerQueryResult&, const std::map<std::uint32_t, WindowNodeID>&) {
            ++batches;
        };
        coordinator = WindowServerRefreshCoordinator::make(std::move(callbacks), {&executor, worker, &tracingOff});
        coordinator->setClient(std::make_shared<EmptyWindowServer>());
    }
};

void BM_BurstOfThousandInventoryRequests(benchmark::State& state) {
    int inventories = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new fixture per pass starts the burst with no request outstanding. Building and
        // destroying it are both untimed.
        auto fixture = std::make_unique<CountingCoordinator>();
        state.ResumeTiming();
        for (int request = 0; request < 1000; ++request) fixture->coordinator->requestInventory(0.05, "window-moved");
        state.PauseTiming();
        // One second is well past the 0.05 delay of the requests, so what the burst scheduled can
        // finish here, outside the measurement.
        fixture->executor.advance(1);
        inventories += fixture->inventories;
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["inventories/burst"] = static_cast<double>(inventories) / static_cast<double>(state.iterations());
    // Inverting the rate gives time per request instead of requests per second: a burst of 500
    // microseconds over 1,000 requests reads as 500 nanoseconds.
    state.counters["perCall"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BurstOfThousandInventoryRequests)->Unit(benchmark::kMicrosecond);

void BM_ThousandStateRequestsIntoOneBatch(benchmark::State& state) {
    int batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<CountingCoordinator>();
        state.ResumeTiming();
        for (std::uint32_t window = 1; window <= 1000; ++window) {
            // Window numbers run downwards from 999 to 0, so requests arrive in the reverse of
            // ascending key order, with no number repeated.
            fixture->coordinator->requestState(1000 - window, WindowNodeID{});
        }
        state.PauseTiming();
        fixture->executor.advance(1);
        batches += fixture->batches;
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["batches/burst"] = static_cast<double>(batches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThousandStateRequestsIntoOneBatch)->Unit(benchmark::kMicrosecond);

void BM_ShouldDeferWithALeaseHeld(benchmark::State& state) {
    auto deferral = WindowServerQueryDeferral::make();
    // The lease must stay in a named local: it has to be held through the loop for the check to
    // take the deferring path.
    auto lease = deferral->begin();
    for (auto _ : state) benchmark::DoNotOptimize(deferral->shouldDefer());
}
BENCHMARK(BM_ShouldDeferWithALeaseHeld);

// Builds 1,000 seeds over 40 processes and four spaces, with window numbers falling from 5000 to
// 4001. The last window would land in space 4, but its space is replaced by the argument, so two
// calls differ in that one place.
std::vector<WindowRegistryWindowSeed> seeds(std::uint64_t lastSpace) {
    std::vector<WindowRegistryWindowSeed> windows(1000);
    for (std::size_t index = 0; index < windows.size(); ++index) {
        auto& window = windows[index];
        const auto pid = static_cast<std::int32_t>(100 + index % 40);
        window.processInstanceID = ProcessInstanceID("org.example.app" + std::to_string(pid), pid, Date{1'000'000});
        window.nativeWindowNumber = static_cast<std::int64_t>(5000 - index);
        window.spaceIDs = {1 + index % 4};
    }
    windows.back().spaceIDs = {lastSpace};
    return windows;
}

void BM_EvaluateThousandSeedsWhileConfirming(benchmark::State& state) {
    ManualExecutor executor;
    WindowServerSpaceTransitionCoordinator coordinator(executor, [] {});
    coordinator.begin(false);
    // The clock is moved once here and then stands still, so no timer on this executor fires
    // during the loop.
    executor.advance(1);
    // Two inventories that differ only in their last window keep the transition confirming.
    const auto first = seeds(1);
    const auto second = seeds(2);
    bool flip = false;
    for (auto _ : state) {
        // Alternating the lists means no evaluation sees the same seeds as the one before it.
        flip = !flip;
        benchmark::DoNotOptimize(coordinator.evaluate(flip ? first : second, {1}));
    }
    // Checked after the loop, because a transition that had ended would make the figure describe a
    // different path.
    if (!coordinator.isTransitioning()) state.SkipWithError("the transition ended");
}
BENCHMARK(BM_EvaluateThousandSeedsWhileConfirming)->Unit(benchmark::kMicrosecond);

}  // namespace
