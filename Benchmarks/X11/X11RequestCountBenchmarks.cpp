#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11BenchmarkWindows.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// What each call costs in X requests on all of the layer's connections (the event thread's included), at a
// number of windows: the "requests" counter is per call. Every window belongs to the process asked about, the
// worst case for the reads scoped to one process.
enum class Call { focusRead, frontmostApplication, onScreenListOfProcess, applicationRecord, inventoryAfterOneChange, activationRound };

void BM_X11RequestsPerCall(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return;
    }
    const auto call = static_cast<Call>(state.range(1));
    EventLoopExecutor loop;
    auto interfaces = x11::makeX11SystemInterfaces(windows.display(), loop);
    auto desktop = std::static_pointer_cast<x11::X11WindowServerLoader>(interfaces.windowServerLoader)->desktop();
    X11TestConnection x(windows.display());
    const std::int32_t pid = windows.processIdentifier();
    const NativeWindowIDProvider provider({}, false, *interfaces.accessibility);
    WindowServerClient client(*interfaces.windowServerLoader, {});
    auto frontProcess = interfaces.frontProcessLoader->load();
    const std::uint32_t time = x11::freshServerTime(x.connection(), x.root(), 1000).value_or(XCB_CURRENT_TIME);
    desktop->setUserTimeSource([time] { return time; });
    // Two windows of the current desktop (numbers 4 and 8 lie on desktop 0) to switch between.
    const std::uint32_t pair[] = {windows.window(4), windows.window(8)};
    const xcb_atom_t nameAtom = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
    x.waitUntil([&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0}; });
    const auto focusRead = [&] {
        return RegistryAccessibilityBridge::readFocusSnapshot(*interfaces.accessibility, *interfaces.windowList, pid, std::nullopt,
                                                              nullptr, provider, [] { return true; });
    };
    // Counting starts once the first full read is done and the manager has finished with the windows just
    // opened: a read then costs nothing.
    for (int quiet = 0, tries = 0; quiet < 20 && tries < 10'000; ++tries) {
        const std::uint64_t before = desktop->requestsSent();
        desktop->state();
        quiet = desktop->requestsSent() == before ? quiet + 1 : 0;
    }
    std::size_t iteration = 0;
    std::size_t missed = 0;
    std::uint64_t requests = 0;
    for (auto _ : state) {
        // Counted from before the change, so what the event thread reads of it is part of the call's cost.
        const std::uint64_t before = desktop->requestsSent();
        state.PauseTiming();
        if (call == Call::inventoryAfterOneChange) {
            // Another client retitles one window; the layer hears of it and the inventory follows.
            const std::string title = "Retitled " + std::to_string(iteration);
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, pair[iteration % 2], nameAtom, utf8, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
            std::free(xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
        }
        state.ResumeTiming();
        switch (call) {
            case Call::focusRead:
                benchmark::DoNotOptimize(focusRead());
                break;
            case Call::frontmostApplication:
                benchmark::DoNotOptimize(interfaces.workspace->frontmostApplication());
                break;
            case Call::onScreenListOfProcess:
                benchmark::DoNotOptimize(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(*interfaces.windowList, pid));
                break;
            case Call::applicationRecord:
                benchmark::DoNotOptimize(interfaces.workspace->runningApplication(pid));
                break;
            case Call::inventoryAfterOneChange:
                benchmark::DoNotOptimize(client.inventory());
                break;
            case Call::activationRound: {
                // What a switch asks of the layer once the user lets go: the focus before, the owner of the
                // target, the front call, the wait for the focus events, and the focus read that verifies it.
                const std::uint32_t window = pair[iteration % 2];
                benchmark::DoNotOptimize(focusRead());
                const auto connection = frontProcess->mainConnectionID();
                const auto owner = frontProcess->getWindowOwner(connection, window);
                const auto psn = frontProcess->getConnectionPSN(owner.value);
                const bool sent = frontProcess->setFrontProcessWithOptions(psn.value, window, 0x200) == 0;
                if (!sent || !desktop->waitForFocus(window, std::chrono::steady_clock::now() + std::chrono::seconds(2))) ++missed;
                benchmark::DoNotOptimize(focusRead());
                break;
            }
        }
        requests += desktop->requestsSent() - before;
        ++iteration;
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    if (call == Call::activationRound) state.counters["missed"] = static_cast<double>(missed);
}

void requestTable(benchmark::internal::Benchmark* benchmark) {
    for (const int windows : {30, 300, 1000}) {
        for (int call = 0; call <= static_cast<int>(Call::activationRound); ++call) benchmark->Args({windows, call});
    }
}
BENCHMARK(BM_X11RequestsPerCall)->Apply(requestTable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
