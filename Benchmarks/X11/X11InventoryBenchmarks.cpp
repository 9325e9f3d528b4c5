/*
 * Compares the cost of listing windows through the X11 layer with that of a bare xcb reader, on
 * the same display and at the same window counts. One case reuses a connected client, one rebuilds
 * the layer in every iteration, and the reference reads the properties itself over one connection.
 * All three take their windows from the shared set, which grows as larger sizes are asked for.
 */
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11BenchmarkWindows.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// The layer and its client are built before the loop, so connecting is not timed; only repeated
// inventory calls on the same client are.
void BM_X11Inventory(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return;
    }
    EventLoopExecutor loop;
    auto interfaces = x11::makeX11SystemInterfaces(windows.display(), loop);
    WindowServerClient client(*interfaces.windowServerLoader, {});
    std::size_t listed = 0;
    for (auto _ : state) listed = client.inventory().windows.size();
    // The count comes from the last iteration and shows how many windows the figure really covers.
    state.counters["windows"] = static_cast<double>(listed);
}

// The same from a cold start: the layer connects, its event thread makes the first full read into the table,
// and the inventory answers from it. What the steady figure above leaves out, against the same reader.
void BM_X11FirstInventory(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return;
    }
    EventLoopExecutor loop;
    std::size_t listed = 0;
    for (auto _ : state) {
        // Both objects live for one iteration, so their destruction is timed too. The client is
        // given the loader by reference, so the interfaces are declared first and destroyed last.
        auto interfaces = x11::makeX11SystemInterfaces(windows.display(), loop);
        WindowServerClient client(*interfaces.windowServerLoader, {});
        listed = client.inventory().windows.size();
    }
    state.counters["windows"] = static_cast<double>(listed);
}

// What a plain EWMH reader pays: the client list, then five properties of every window, pipelined.
void BM_X11ReferencePipelinedProperties(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return;
    }
    X11TestConnection x(windows.display());
    auto* c = x.connection();
    const char* names[] = {"_NET_WM_NAME", "WM_CLASS", "_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_PID"};
    std::vector<xcb_atom_t> atoms;
    // Atoms are looked up before the loop, so their round trips stay out of the figure.
    for (const char* name : names) atoms.push_back(x.atom(name));
    const xcb_atom_t clientList = x.atom("_NET_CLIENT_LIST");
    std::size_t replies = 0;
    for (auto _ : state) {
        // The length limit counts 32-bit units: 1 << 18 of them allow a list of 262144 windows in
        // one reply.
        auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, x.root(), clientList, XCB_ATOM_WINDOW, 0, 1 << 18),
                                            nullptr);
        std::vector<xcb_window_t> clients;
        if (list != nullptr) {
            const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
            // The value length is in bytes and a window id takes four, so 120 bytes give 30
            // windows.
            clients.assign(values, values + xcb_get_property_value_length(list) / 4);
        }
        std::free(list);
        std::vector<xcb_get_property_cookie_t> cookies;
        for (const xcb_window_t window : clients) {
            // Requests are only queued here and no reply is awaited, so 30 windows put 150
            // requests in flight instead of costing 150 round trips.
            for (const xcb_atom_t atom : atoms) cookies.push_back(xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384));
        }
        for (const auto& cookie : cookies) {
            // Every cookie is redeemed and its reply freed unread. A failed request yields null,
            // which free accepts, and still counts.
            std::free(xcb_get_property_reply(c, cookie, nullptr));
            ++replies;
        }
    }
    benchmark::DoNotOptimize(replies);
}
// Side by side at each size: the display keeps the windows of the largest size opened so far.
BENCHMARK(BM_X11Inventory)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ReferencePipelinedProperties)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11FirstInventory)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
// Sizes must rise from here on: windows are never closed, so 30 run after 300 would measure 300.
BENCHMARK(BM_X11Inventory)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ReferencePipelinedProperties)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11FirstInventory)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11Inventory)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11ReferencePipelinedProperties)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11FirstInventory)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
