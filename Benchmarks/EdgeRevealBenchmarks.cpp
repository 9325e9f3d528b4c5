// The screen-edge watch's hand-off from the pointer tap's thread: the work per event on that thread, and how
// many main-thread ticks a burst of a thousand events (a second of a 1 kHz mouse) becomes.
#include <benchmark/benchmark.h>

#include <memory>

#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeEventTapContext.hpp"
#include "VindrelCore/Support/CoalescingSignal.hpp"
#include "VindrelPlatform/System/PointerEventSource.hpp"

using namespace vindrel;

namespace {

// One event as the tap's thread handles it: the locked update and the signal.
void BM_EdgeTapSignalPerEvent(benchmark::State& state) {
    ManualExecutor executor;
    int ticks = 0;
    auto source = CoalescingSignal::create(executor, [&] { ++ticks; });
    SidebarEdgeEventTapContext context(source);
    double time = 1;
    for (auto _ : state) {
        time += 0.001;
        context.signal(time, PointerEventType::isPressed(PointerEventType::mouseMoved), PointerEventType::mouseMoved);
    }
    executor.runUntilIdle();
    benchmark::DoNotOptimize(context.consume());
}
BENCHMARK(BM_EdgeTapSignalPerEvent);

// A burst of 1000 events between two main-thread turns: the counter is the ticks per turn.
void BM_EdgeMotionBurstTicks(benchmark::State& state) {
    ManualExecutor executor;
    int ticks = 0;
    int turns = 0;
    std::shared_ptr<SidebarEdgeEventTapContext> context;
    auto source = CoalescingSignal::create(executor, [&] {
        ++ticks;
        benchmark::DoNotOptimize(context->consume());
    });
    context = std::make_shared<SidebarEdgeEventTapContext>(source);
    for (auto _ : state) {
        for (int event = 0; event < 1000; ++event) context->signal(1 + event * 0.001, false, PointerEventType::mouseMoved);
        executor.runUntilIdle();
        ++turns;
    }
    state.counters["ticks_per_turn"] = turns > 0 ? static_cast<double>(ticks) / turns : 0;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EdgeMotionBurstTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
