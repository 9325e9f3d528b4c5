// The keyboard backend on a private virtual display, typed on through XTest: a press to the hot-key handler
// on the main loop, a modifier release to the hold monitor's release action, the grabs of the typing
// interceptor, and the requests a hold round costs on the keyboard's connection. Each timing reports the median
// and the 90th percentile of its samples (milliseconds) as counters.
#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/HoldModifierReleaseMonitor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "X11BenchmarkDisplay.hpp"
#include "X11/X11TestDisplay.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::benchmarks;
namespace Flags = KeyboardModifierFlags;

namespace {

// The router over the X11 tap, quiet, on a main loop of its own.
struct KeyboardRig {
    KeyboardRig()
        : keyboard(benchmarkDisplay().display), tap(x11::X11KeyboardEventTap::create(benchmarkDisplay().display)),
          router(GlobalKeyboardEventRouter::create({tap, timeline})), delivery(GlobalHotkeyInputDelivery::create(loop)) {
        super = keyboard.keyCode(X11TestKeyboard::superLeft);
        tabKey = keyboard.keyCode(X11TestKeyboard::tab);
    }

    bool waitUntil(const std::function<bool()>& condition) {
        const TimeInterval end = SystemClock::shared().now() + 5;
        while (!condition()) {
            if (SystemClock::shared().now() > end) return false;
            loop.runUntil(condition, 0.001);
        }
        return true;
    }

    // Two presses within one server millisecond carry the same time and read as one press reported twice;
    // no hand is that fast, so the next press waits for the server's clock to move on.
    void nextServerMillisecond() {
        const auto now = keyboard.serverTime();
        while (keyboard.serverTime() == now) {
        }
    }

    // Sends the key without waiting for the server's answer; the clock starts here.
    void send(std::uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(keyboard.connection(), type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(keyboard.connection());
    }

    ScopedLogCapture quiet;
    EventLoopExecutor loop;
    X11TestKeyboard keyboard;
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<x11::X11KeyboardEventTap> tap;
    std::shared_ptr<GlobalKeyboardEventRouter> router;
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery;
    xcb_keycode_t super = 0, tabKey = 0;
};

// Super held; each iteration presses Tab and waits for the Super+Tab monitor's handler on the main loop.
void BM_X11KeyPressToHotkeyHandler(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    KeyboardRig rig;
    std::atomic<int> presses{0};
    TimeInterval handledAt = 0;
    auto monitor = GlobalHotkeyMonitor::create(
        {2, static_cast<std::uint32_t>(VirtualKeyCode::tab), Flags::commandKey,
         [&](const GlobalHotkeyEventContext&) {
             handledAt = SystemClock::shared().now();
             ++presses;
         }},
        {rig.router, std::make_shared<x11::X11HotKeyRegistrar>(), rig.delivery});
    monitor->registerHotkey();
    if (!rig.waitUntil([&] { return rig.router->isCaptureAvailable(); })) return state.SkipWithError("no keyboard capture");
    rig.keyboard.press(rig.super);
    std::vector<double> samples;
    for (auto _ : state) {
        const int expected = presses + 1;
        const TimeInterval sent = SystemClock::shared().now();
        rig.send(XCB_KEY_PRESS, rig.tabKey);
        if (!rig.loop.runUntil([&] { return presses == expected; }, 5)) return state.SkipWithError("press not delivered");
        samples.push_back(handledAt - sent);
        state.SetIterationTime(handledAt - sent);
        rig.keyboard.release(rig.tabKey);
        rig.nextServerMillisecond();
    }
    rig.keyboard.release(rig.super);
    monitor->stop();
    report(state, samples);
}
BENCHMARK(BM_X11KeyPressToHotkeyHandler)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Super+Tab starts a hold as the application does: the press's context is the hold monitor's baseline. Each
// iteration lets Super go and waits for the monitor's release action on the main loop.
void BM_X11ModifierReleaseToReleaseAction(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    KeyboardRig rig;
    std::shared_ptr<HoldModifierReleaseMonitor> hold;
    TimeInterval releasedAt = 0;
    bool released = false;
    auto monitor = GlobalHotkeyMonitor::create(
        {2, static_cast<std::uint32_t>(VirtualKeyCode::tab), Flags::commandKey,
         [&](const GlobalHotkeyEventContext& context) {
             released = false;
             hold = HoldModifierReleaseMonitor::create({"Command-Tab", "Command-Tab", rig.router, context, {}, {}, {},
                                                        rig.delivery,
                                                        [&] {
                                                            releasedAt = SystemClock::shared().now();
                                                            released = true;
                                                        }},
                                                       rig.loop);
             hold->start();
         }},
        {rig.router, std::make_shared<x11::X11HotKeyRegistrar>(), rig.delivery});
    monitor->registerHotkey();
    if (!rig.waitUntil([&] { return rig.router->isCaptureAvailable(); })) return state.SkipWithError("no keyboard capture");
    std::vector<double> samples;
    for (auto _ : state) {
        hold.reset();
        rig.keyboard.press(rig.super);
        rig.keyboard.press(rig.tabKey);
        if (!rig.waitUntil([&] { return hold != nullptr; })) return state.SkipWithError("hold not started");
        rig.keyboard.release(rig.tabKey);
        const TimeInterval sent = SystemClock::shared().now();
        rig.send(XCB_KEY_RELEASE, rig.super);
        if (!rig.loop.runUntil([&] { return released; }, 5)) return state.SkipWithError("release not delivered");
        samples.push_back(releasedAt - sent);
        state.SetIterationTime(releasedAt - sent);
        hold->stop();
        rig.nextServerMillisecond();
    }
    monitor->stop();
    report(state, samples);
}
BENCHMARK(BM_X11ModifierReleaseToReleaseAction)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The typing interceptor of a hold: its 47 keys grabbed in the sixteen combinations (752 grabs, each checked).
void BM_X11InterceptorGrabsFor47Keys(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    KeyboardRig rig;
    const auto keepAlive = rig.router->registerModifierFlagsChanged([](std::uint64_t, TimeInterval) {});
    if (!rig.waitUntil([&] { return rig.router->isCaptureAvailable(); })) return state.SkipWithError("no keyboard capture");
    std::vector<std::uint32_t> keys;
    for (std::uint32_t code = 0; code <= 49; ++code)
        if (code != 10 && code != 36 && code != 48) keys.push_back(code);
    std::vector<double> samples;
    for (auto _ : state) {
        const TimeInterval start = SystemClock::shared().now();
        const auto interceptor = rig.router->registerTextInputInterceptor(keys, [](std::uint32_t, std::uint64_t) { return false; });
        const TimeInterval end = SystemClock::shared().now();
        samples.push_back(end - start);
        state.SetIterationTime(end - start);
        rig.router->unregisterTextInputInterceptor(interceptor);
    }
    rig.router->unregisterModifierFlagsChanged(keepAlive);
    state.counters["keys"] = static_cast<double>(keys.size());
    report(state, samples);
}
BENCHMARK(BM_X11InterceptorGrabsFor47Keys)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// A hold round as the switcher asks it of the keyboard: Super+Tab arms the standby typing interceptor (its keys
// those of the search), the main loop then asks for the hold's Escape and arrows, Tab is pressed again, and
// Super's release drops the typing and then the hold's keys, and sets the standby up again. "requests" counts what the keyboard's own
// connection sent for the round, from the first press until it is quiet again.
void BM_X11KeyboardRequestsPerHoldRound(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    KeyboardRig rig;
    std::vector<std::uint32_t> typing;
    for (std::uint32_t code = 0; code <= 50; ++code)
        if (code != 10 && code != 36 && code != 48 && code != 50) typing.push_back(code);
    std::atomic<int> presses{0};
    std::atomic<bool> released{false};
    std::optional<Uuid> standby;
    auto installStandby = [&] {
        standby = rig.router->registerStandbyTextInputInterceptor(
            typing, [](std::uint32_t, std::uint64_t flags) { return (flags & Flags::command) != 0; }, [] {},
            {HotkeyModifier::command});
    };
    installStandby();
    const auto hotkey = rig.router->registerHotkey(
        static_cast<std::uint32_t>(VirtualKeyCode::tab), Flags::commandKey, [&](const GlobalHotkeyEventContext&) { ++presses; },
        true);
    const auto flags = rig.router->registerModifierFlagsChanged([&](std::uint64_t value, TimeInterval) {
        if (!(value & Flags::command)) released = true;
    });
    if (!rig.waitUntil([&] { return rig.router->isCaptureAvailable(); })) return state.SkipWithError("no keyboard capture");
    // Quiet: no request for a few milliseconds running.
    auto settle = [&] {
        std::uint32_t last = rig.tap->requestsSent();
        for (int quiet = 0; quiet < 5;) {
            rig.loop.runFor(0.01);
            const std::uint32_t now = rig.tap->requestsSent();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        return last;
    };
    settle();
    std::uint64_t requests = 0;
    for (auto _ : state) {
        const std::uint32_t before = rig.tap->requestsSent();
        released = false;
        const int expected = presses + 1;
        rig.keyboard.press(rig.super);
        rig.keyboard.tap(rig.tabKey);
        if (!rig.waitUntil([&] { return presses == expected; })) return state.SkipWithError("press not delivered");
        std::vector<Uuid> keyDowns;
        for (auto [code, modifiers] : std::vector<std::pair<std::int64_t, std::vector<HotkeyModifier>>>{
                 {VirtualKeyCode::escape, {}},
                 {VirtualKeyCode::upArrow, {HotkeyModifier::command}},
                 {VirtualKeyCode::downArrow, {HotkeyModifier::command}}})
            keyDowns.push_back(rig.router->registerKeyDown(static_cast<std::uint32_t>(code), modifiers, [] {}));
        rig.keyboard.tap(rig.tabKey);
        if (!rig.waitUntil([&] { return presses == expected + 1; })) return state.SkipWithError("second press not delivered");
        rig.keyboard.release(rig.super);
        if (!rig.waitUntil([&] { return released.load(); })) return state.SkipWithError("release not delivered");
        // In the switcher's order: the typing goes with the hold, its keys once its switch is done.
        rig.router->unregisterTextInputInterceptor(*standby);
        for (const auto& keyDown : keyDowns) rig.router->unregisterKeyDown(keyDown);
        installStandby();
        requests += settle() - before;
        rig.nextServerMillisecond();
    }
    rig.router->unregisterTextInputInterceptor(*standby);
    rig.router->unregisterModifierFlagsChanged(flags);
    rig.router->unregisterHotkey(hotkey);
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_X11KeyboardRequestsPerHoldRound)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
