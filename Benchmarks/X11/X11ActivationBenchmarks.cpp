#include <benchmark/benchmark.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11BenchmarkWindows.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Two windows to switch between, on the current desktop (numbers 4 and 8 lie on desktop 0) or on two others
// (1 and 2), so that every activation moves the focus and, for the other desktops, the desktop.
std::pair<int, int> targets(bool otherDesktop) { return otherDesktop ? std::pair{1, 2} : std::pair{4, 8}; }

// Starts with the window of the pair that is not active now, so that every activation moves the focus and
// its events come.
std::size_t firstIndex(X11TestConnection& x, const std::uint32_t (&pair)[2]) {
    return x.values(x.root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{pair[0]} ? 1 : 0;
}

// A user time as the input layer supplies it: one fresh server time, taken once.
std::uint32_t serverTime(X11TestConnection& x) {
    return x11::freshServerTime(x.connection(), x.root(), 1000).value_or(XCB_CURRENT_TIME);
}

void switchTo(X11TestConnection& x, std::uint32_t desktop) {
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {desktop});
    x.waitUntil([&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{desktop}; });
}

struct Cell {
    X11BenchmarkWindows& windows;
    // The two windows switched between, and their window numbers.
    std::uint32_t pair[2];
    int numbers[2];
};

// The display with the cell's windows (arguments: their count, then 0 for the current desktop or 1 for
// others), or none after reporting why.
std::optional<Cell> prepareCell(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return std::nullopt;
    }
    const auto [first, second] = targets(state.range(1) != 0);
    return Cell{windows, {windows.window(first), windows.window(second)}, {first, second}};
}

// Through what directed activation calls: the owner read twice, its process and serial number, the front
// call, then the wait for the active-window change and the focus event.
void BM_X11ActivationThroughFrontProcess(benchmark::State& state) {
    const auto cell = prepareCell(state);
    if (!cell) return;
    auto& windows = cell->windows;
    const auto& pair = cell->pair;
    X11TestConnection x(windows.display());
    switchTo(x, 0);
    EventLoopExecutor loop;
    auto interfaces = x11::makeX11SystemInterfaces(windows.display(), loop);
    auto desktop = std::static_pointer_cast<x11::X11WindowServerLoader>(interfaces.windowServerLoader)->desktop();
    const std::uint32_t time = serverTime(x);
    desktop->setUserTimeSource([time] { return time; });
    auto frontProcess = interfaces.frontProcessLoader->load();
    const std::int32_t expected = windows.processIdentifier();
    std::size_t index = firstIndex(x, pair);
    std::size_t missed = 0;
    for (auto _ : state) {
        const std::uint32_t window = pair[index++ % 2];
        const auto connection = frontProcess->mainConnectionID();
        const auto owner = frontProcess->getWindowOwner(connection, window);
        const auto pid = frontProcess->connectionGetPID(owner.value);
        const auto psn = frontProcess->getConnectionPSN(owner.value);
        const auto again = frontProcess->getWindowOwner(connection, window);
        if (owner.status != 0 || pid.value != expected || psn.status != 0 || again.value != owner.value ||
            frontProcess->setFrontProcessWithOptions(psn.value, window, 0x200) != 0 ||
            !desktop->waitForFocus(window, std::chrono::steady_clock::now() + std::chrono::seconds(2))) {
            ++missed;
        }
    }
    state.counters["missed"] = static_cast<double>(missed);
    switchTo(x, 0);
}

// The least an activation can cost: the desktop switch where needed and _NET_ACTIVE_WINDOW on a connection
// of its own, then its own wait for the active-window change and FocusIn on the window.
void BM_X11ActivationDirectProbe(benchmark::State& state) {
    const auto cell = prepareCell(state);
    if (!cell) return;
    const auto& pair = cell->pair;
    X11TestConnection x(cell->windows.display());
    switchTo(x, 0);
    auto* c = x.connection();
    // Window n lies on desktop n % 4.
    const std::uint32_t desktops[] = {static_cast<std::uint32_t>(cell->numbers[0] % 4),
                                      static_cast<std::uint32_t>(cell->numbers[1] % 4)};
    const std::uint32_t focusMask = XCB_EVENT_MASK_FOCUS_CHANGE;
    for (const auto window : pair) xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &focusMask);
    const std::uint32_t time = serverTime(x);
    const xcb_atom_t activeAtom = x.atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t desktopAtom = x.atom("_NET_CURRENT_DESKTOP");
    std::uint32_t current = 0;
    std::size_t index = firstIndex(x, pair);
    std::size_t missed = 0;
    const auto send = [&](xcb_window_t window, xcb_atom_t type, std::uint32_t first32, std::uint32_t second32) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        message.data.data32[0] = first32;
        message.data.data32[1] = second32;
        xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    for (auto _ : state) {
        const std::size_t slot = index++ % 2;
        const std::uint32_t window = pair[slot];
        if (desktops[slot] != current) {
            send(x.root(), desktopAtom, desktops[slot], time);
            current = desktops[slot];
        }
        send(window, activeAtom, 2, time);
        xcb_flush(c);
        bool active = false;
        bool focused = false;
        const Deadline deadline(2);
        while (!(active && focused) && !deadline.expired()) {
            while (auto* event = xcb_poll_for_event(c)) {
                const auto type = event->response_type & 0x7f;
                if (type == XCB_FOCUS_IN) {
                    const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
                    if (focus->event == window && focus->mode != XCB_NOTIFY_MODE_GRAB) focused = true;
                } else if (type == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeAtom) {
                    active = x.values(x.root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{window};
                }
                std::free(event);
            }
            if (active && focused) break;
            pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&entry, 1, deadline.remainingMilliseconds());
        }
        if (!(active && focused)) ++missed;
    }
    state.counters["missed"] = static_cast<double>(missed);
    switchTo(x, 0);
}

// Side by side in each cell: windows, then 0 for the current desktop or 1 for others.
BENCHMARK(BM_X11ActivationThroughFrontProcess)->Args({30, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationDirectProbe)->Args({30, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationThroughFrontProcess)->Args({30, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationDirectProbe)->Args({30, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationThroughFrontProcess)->Args({300, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationDirectProbe)->Args({300, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationThroughFrontProcess)->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ActivationDirectProbe)->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
