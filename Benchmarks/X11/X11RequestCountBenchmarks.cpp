#include <benchmark/benchmark.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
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
    windows.settle();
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

// A window of this process that comes and goes as the switcher's panel does: a utility window kept above the
// others that takes no focus, mapped while the hold shows and withdrawn at the release. What Qt draws in it is
// not the layer's; what the layer's event thread does on hearing of it is.
class StandInPanel {
public:
    explicit StandInPanel(const std::string& display) : x_(display) {
        auto* c = x_.connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_.root(), 700, 100, 420, 640, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const xcb_atom_t utility = x_.atom("_NET_WM_WINDOW_TYPE_UTILITY");
        const xcb_atom_t above = x_.atom("_NET_WM_STATE_ABOVE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &utility);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
        // WM_HINTS with only the input hint, set to false: the panel never takes the focus from the user's window.
        const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 8, "Switcher");
        xcb_flush(c);
    }
    ~StandInPanel() {
        xcb_destroy_window(x_.connection(), window_);
        xcb_flush(x_.connection());
    }
    StandInPanel(const StandInPanel&) = delete;
    StandInPanel& operator=(const StandInPanel&) = delete;

    // Returns once the manager lists it, or no longer does.
    void show() {
        xcb_map_window(x_.connection(), window_);
        xcb_flush(x_.connection());
        x_.waitUntil([&] { return listed(); });
    }
    void withdraw() {
        auto* c = x_.connection();
        xcb_unmap_window(c, window_);
        // The synthetic unmap that withdraws a window (ICCCM 4.1.4).
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = x_.root();
        unmap.window = window_;
        xcb_send_event(c, 0, x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&unmap));
        xcb_flush(c);
        x_.waitUntil([&] { return !listed(); });
    }

private:
    bool listed() {
        const auto clients = x_.clientList();
        return std::find(clients.begin(), clients.end(), window_) != clients.end();
    }
    X11TestConnection x_;
    xcb_window_t window_ = XCB_NONE;
};

// A whole hold round as the switcher asks it of the registry over the X11 layer, counted on all of the layer's
// connections: the hidden preparation at the press, the panel shown and the frozen session at Tab, and at the
// release the panel withdrawn and the activation of the chosen window with its verified focus. The keyboard's own
// connection (an allow-events request per grabbed key) and Qt's drawing lie outside and are not counted. "after"
// counts what the round sets off in the background during the next half second, also per round.
void BM_X11RequestsPerHoldRound(benchmark::State& state) {
    auto& windows = X11BenchmarkWindows::atLeast(static_cast<int>(state.range(0)));
    if (!windows.available()) {
        state.SkipWithError("X11 test display unavailable");
        return;
    }
    X11TestConnection x(windows.display());
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
    x.waitUntil([&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0}; });
    windows.settle();
    EventLoopExecutor loop;
    auto interfaces = x11::makeX11SystemInterfaces(windows.display(), loop);
    auto desktop = std::static_pointer_cast<x11::X11WindowServerLoader>(interfaces.windowServerLoader)->desktop();
    const std::uint32_t time = x11::freshServerTime(x.connection(), x.root(), 1000).value_or(XCB_CURRENT_TIME);
    desktop->setUserTimeSource([time] { return time; });
    char folderTemplate[] = "/tmp/vindrel-hold-round-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    WindowServerCallbackBridge::shared().resetForTesting();
    WindowRegistryService::Dependencies dependencies;
    dependencies.interfaces = interfaces;
    dependencies.nativeWindowIDProvider = NativeWindowIDProvider({}, false, *interfaces.accessibility);
    dependencies.executor = std::shared_ptr<MainExecutor>(&loop, [](MainExecutor*) {});
    dependencies.paths = ApplicationPaths(std::filesystem::path(folder) / "support");
    dependencies.ownProcessIdentifier = static_cast<std::int32_t>(::getpid());
    dependencies.notificationCenter = NotificationCenter::create();
    auto service = WindowRegistryService::make(std::move(dependencies));
    service->start();
    const std::uint32_t pair[] = {windows.window(4), windows.window(8)};
    const auto itemOf = [](const WindowIndexSnapshot& snapshot, std::uint32_t window) -> std::optional<WindowItem> {
        for (const auto& item : snapshot.windows)
            if (item.identity.windowNumber == static_cast<std::int64_t>(window)) return item;
        return std::nullopt;
    };
    const bool ready = loop.runUntil(
        [&] {
            const auto snapshot = service->currentSnapshot();
            return service->windowEngineStatus().isReady() && itemOf(snapshot, pair[0]) && itemOf(snapshot, pair[1]);
        },
        120.0);
    if (!ready) {
        state.SkipWithError("the registry did not list the windows");
        service->stop();
        return;
    }
    // The registry's start-up reads are done before counting: quiet once a few turns of the loop cost nothing.
    for (int quiet = 0, tries = 0; quiet < 5 && tries < 200; ++tries) {
        const std::uint64_t before = desktop->requestsSent();
        loop.runFor(0.1);
        quiet = desktop->requestsSent() == before ? quiet + 1 : 0;
    }
    StandInPanel panel(windows.display());
    WindowActivationCoordinator coordinator(service, WindowActivationCoordinator::Operations::live(interfaces.workspace, loop.clock(), nullptr));
    std::size_t iteration = x.values(x.root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{pair[0]} ? 1 : 0;
    std::size_t missed = 0;
    std::uint64_t requests = 0;
    std::uint64_t after = 0;
    for (auto _ : state) {
        const std::uint32_t window = pair[iteration++ % 2];
        const std::uint64_t before = desktop->requestsSent();
        auto preparation = spawn(loop, service->prepareForSwitcher(nullptr));
        loop.runUntil([&] { return preparation.isFinished(); }, 10.0);
        panel.show();
        const auto session = service->beginSwitcherSession();
        const auto item = itemOf(session, window);
        panel.withdraw();
        bool focused = false;
        if (item) {
            auto request = service->beginActivationRequest(*item);
            auto activation = spawn(loop, coordinator.activate(request, {}, {}));
            loop.runUntil([&] { return activation.isFinished(); }, 10.0);
            focused = activation.isFinished() && activation.value()->result.targetWindowFocused;
        }
        service->endSwitcherSession();
        const std::uint64_t released = desktop->requestsSent();
        requests += released - before;
        state.PauseTiming();
        loop.runFor(0.5);
        after += desktop->requestsSent() - released;
        state.ResumeTiming();
        if (!focused) ++missed;
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["after"] = benchmark::Counter(static_cast<double>(after), benchmark::Counter::kAvgIterations);
    state.counters["missed"] = static_cast<double>(missed);
    service->stop();
    loop.runFor(0.05);
    service.reset();
    WindowServerCallbackBridge::shared().resetForTesting();
    std::filesystem::remove_all(folder);
}

// Each size in turn, the calls and then the hold round: the display keeps the windows of the largest size
// opened so far, so a smaller size measured later would count more windows than it says.
template <int windows>
void requestRow(benchmark::internal::Benchmark* benchmark) {
    for (int call = 0; call <= static_cast<int>(Call::activationRound); ++call) benchmark->Args({windows, call});
}
BENCHMARK(BM_X11RequestsPerCall)->Apply(requestRow<30>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11RequestsPerHoldRound)->Arg(30)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11RequestsPerCall)->Apply(requestRow<300>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11RequestsPerHoldRound)->Arg(300)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11RequestsPerCall)->Apply(requestRow<1000>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11RequestsPerHoldRound)->Arg(1000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
