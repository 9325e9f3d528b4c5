#include <benchmark/benchmark.h>

#include "RefusingHotKeyRegistrar.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"

using namespace vindrel;
namespace Flags = KeyboardModifierFlags;

namespace {

std::uint32_t key(std::int64_t code) { return static_cast<std::uint32_t>(code); }

// One Command-Tab key-down routed among three hot keys, three key-down registrations and an interceptor: the
// match, the release context and the hand-off of the two matching handlers. The hand-off is drained now and
// then on the same thread, as the main thread would.
void BM_RouteKeyDownAmongRegistrations(benchmark::State& state) {
    ManualExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    auto timeline = std::make_shared<ModifierReleaseTimeline>();
    auto router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    std::uint64_t handled = 0;
    auto hotkey = [&](const GlobalHotkeyEventContext& context) {
        delivery->enqueue([&handled, context] { handled += context.releaseSnapshot.command + 1; });
    };
    router->registerHotkey(key(VirtualKeyCode::tab), Flags::commandKey, hotkey);
    router->registerHotkey(key(VirtualKeyCode::tab), Flags::commandKey | Flags::shiftKey, hotkey);
    router->registerHotkey(key(VirtualKeyCode::grave), Flags::commandKey, hotkey);
    for (auto code : {VirtualKeyCode::tab, VirtualKeyCode::escape, VirtualKeyCode::returnKey})
        router->registerKeyDown(key(code), {HotkeyModifier::command}, [&] { delivery->enqueue([&handled] { ++handled; }); });
    router->registerTextInputInterceptor({key(VirtualKeyCode::a), key(VirtualKeyCode::tab)},
                                         [](std::uint32_t, std::uint64_t) { return true; });

    KeyboardTapEvent event{KeyboardTapEventType::keyDown, key(VirtualKeyCode::tab), Flags::command, 100};
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(router->handle(event));
        if ((++iteration & 255) == 0) main.runUntilIdle();
    }
    main.runUntilIdle();
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_RouteKeyDownAmongRegistrations);

// A release context asked of four full rings (4,096 releases each, some overwritten).
void BM_ReleaseContextOnFourFullRings(benchmark::State& state) {
    ModifierReleaseTimeline timeline;
    timeline.resetPreviousFlags(0);
    const std::uint64_t all = Flags::command | Flags::control | Flags::option | Flags::shift;
    double time = 0;
    for (int index = 0; index < 5'000; ++index) {
        timeline.record(all, time += 0.01);
        timeline.record(0, time += 0.01);
    }
    const double span = time;
    double query = span * 0.9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline.context(query));
        query += 0.37;
        if (query > span) query -= span * 0.5;
    }
}
BENCHMARK(BM_ReleaseContextOnFourFullRings);

// Four producers of 100,000 actions each against a drain on the executor's own thread; reports the actions
// per second from the first enqueue to the last action run, and fails when one is lost.
void BM_HandOffFourProducersDrained(benchmark::State& state) {
    constexpr int producers = 4;
    constexpr int perProducer = 100'000;
    for (auto _ : state) {
        EventLoopExecutor main;
        auto delivery = GlobalHotkeyInputDelivery::create(main);
        std::atomic<int> ran{0};
        std::thread loop([&] { main.runUntil([&] { return ran.load(std::memory_order_relaxed) == producers * perProducer; }, 60); });
        std::vector<std::thread> threads;
        for (int producer = 0; producer < producers; ++producer)
            threads.emplace_back([&] {
                for (int index = 0; index < perProducer; ++index)
                    delivery->enqueue([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            });
        for (auto& thread : threads) thread.join();
        loop.join();
        if (ran.load() != producers * perProducer) state.SkipWithError("actions were lost");
    }
    state.SetItemsProcessed(state.iterations() * producers * perProducer);
}
BENCHMARK(BM_HandOffFourProducersDrained)->Unit(benchmark::kMillisecond)->UseRealTime();

// Measures the dispatch, not the log's destination: the lines are built and then dropped.
class DiscardingLogSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

// One new press dispatched against a full history of 64 earlier presses (the lock, the de-duplication scan
// and the hand-off); the hand-off is drained now and then on the same thread.
void BM_HotkeyDispatchAgainstFullHistory(benchmark::State& state) {
    auto previousSink = Logger::sink();
    Logger::setSink(std::make_shared<DiscardingLogSink>());
    ManualExecutor main;
    auto delivery = GlobalHotkeyInputDelivery::create(main);
    auto timeline = std::make_shared<ModifierReleaseTimeline>();
    auto router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    std::uint64_t handled = 0;
    auto monitor = GlobalHotkeyMonitor::create({2, key(VirtualKeyCode::tab), Flags::commandKey,
                                                [&handled](const GlobalHotkeyEventContext&) { ++handled; }},
                                               {router, std::make_shared<benchmarks::RefusingHotKeyRegistrar>(), delivery});
    monitor->registerHotkey();
    GlobalHotkeyEventContext context = timeline->context(main.clock().now());
    for (int press = 0; press < 64; ++press) {
        context.eventTime += 0.01;
        monitor->dispatchHotkey(context, GlobalHotkeySource::eventTap, std::nullopt);
    }
    main.runUntilIdle();
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        context.eventTime += 0.002;
        monitor->dispatchHotkey(context, GlobalHotkeySource::carbon, std::nullopt);
        if ((++iteration & 15) == 0) {
            // The presses are handled as they come, so none of them is slow enough to be logged.
            main.manualClock().setNow(context.eventTime);
            main.runUntilIdle();
        }
    }
    main.runUntilIdle();
    benchmark::DoNotOptimize(handled);
    monitor->stop();
    Logger::setSink(previousSink);
}
BENCHMARK(BM_HotkeyDispatchAgainstFullHistory);

}  // namespace
