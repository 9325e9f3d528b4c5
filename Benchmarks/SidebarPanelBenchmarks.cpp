#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "QtBenchmarkApplication.hpp"
#include "RealisticWindows.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"

namespace {

using namespace vindrel;

constexpr int windowCount = 500;

// One 1920 x 1080 screen, the pointer in its middle, no button held.
class FixedScreens final : public Screens {
public:
    std::vector<ScreenInfo> screens() override {
        return {{1u, WindowFrame{0, 0, 1920, 1080}, WindowFrame{0, 0, 1920, 1080}, true}};
    }
    ScreenPoint pointerLocation() override { return {960, 540}; }
    bool isAnyMouseButtonPressed() override { return false; }
    ObservationToken addScreenChangeObserver(std::function<void()>) override { return 1; }
    void removeObserver(ObservationToken) override {}
};

// The sidebar as the application builds it (list, panel window, animator, controller) over 500 realistic windows
// of every display, drawn offscreen.
struct SidebarPanelFixture {
    SidebarPanelFixture() {
        benchmarks::ensureQtApplication();
        std::filesystem::create_directories(folder);
        AppSettings everything = settings->current();
        everything.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
        settings->save(everything, false);
        const benchmarks::RegistryWindows windows = benchmarks::realisticRegistryWindows(windowCount);
        snapshot = benchmarks::switcherInputFor(windows).snapshot;
        registry->publish(snapshot);

        SidebarPanel::Dependencies dependencies;
        dependencies.view.executor = executor;
        dependencies.view.ownProcessIdentifier = 1;
        dependencies.view.host = HostPlatformDescription{"Linux", "Linux", "X11/EWMH"};
        dependencies.view.tracesRefresh = false;
        dependencies.screens = std::make_shared<FixedScreens>();
        dependencies.executor = executor;
        panel = SidebarPanel::make(settings, registry, [] {}, [] {}, [] {}, dependencies);
        view = dynamic_cast<SidebarViewController*>(&panel->view());
        panel->prepareForEdgeReveal();
    }
    ~SidebarPanelFixture() {
        panel.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vindrel-sidebar-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<AppSettingsRepository> settings =
        std::make_shared<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder)), NotificationCenter::create());
    WindowIndexSnapshot snapshot;
    std::shared_ptr<SidebarPanelController> panel;
    SidebarViewController* view = nullptr;
};

// A snapshot that changes nothing the list shows: rows rebuilt and compared, no table change, selection untouched.
void BM_SidebarRefreshUnchanged500Windows(benchmark::State& state) {
    SidebarPanelFixture fixture;
    fixture.panel->showSidebar(false, false, false, SidebarPresentationStateMachine::Source::direct, false);
    fixture.view->tableView().selectRow(40);
    for (auto _ : state) fixture.registry->publish(fixture.snapshot);
    if (fixture.view->tableView().selectedRow() != 40) state.SkipWithError("selection lost");
}
BENCHMARK(BM_SidebarRefreshUnchanged500Windows)->Unit(benchmark::kMicrosecond);

// A window above the selection closes and comes back: the whole table is reset, the selected window found again
// by identity and the scroll offset restored.
void BM_SidebarRefreshFullReload500Windows(benchmark::State& state) {
    SidebarPanelFixture fixture;
    fixture.panel->showSidebar(false, false, false, SidebarPresentationStateMachine::Source::direct, false);
    WindowIndexSnapshot fewer = fixture.snapshot;
    fewer.windows.erase(fewer.windows.begin() + 3);
    fixture.view->tableView().selectRow(60);
    const int resetsBefore = fixture.view->tableAdapter().resetCount();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        fixture.registry->publish(flip ? fewer : fixture.snapshot);
    }
    if (fixture.view->tableAdapter().resetCount() == resetsBefore) state.SkipWithError("no full reload");
    if (fixture.view->tableView().selectedRow() < 0) state.SkipWithError("selection lost");
}
BENCHMARK(BM_SidebarRefreshFullReload500Windows)->Unit(benchmark::kMicrosecond);

// What the scripted registry's publish itself costs (it takes the snapshot by value): subtract from the above.
void BM_SidebarScriptedPublishCopyBaseline(benchmark::State& state) {
    SidebarPanelFixture fixture;
    for (auto _ : state) {
        WindowIndexSnapshot copy = fixture.snapshot;
        benchmark::DoNotOptimize(copy.windows.data());
    }
}
BENCHMARK(BM_SidebarScriptedPublishCopyBaseline)->Unit(benchmark::kMicrosecond);

// The same full reload followed by the paint it causes, reported apart.
void BM_SidebarRefreshFullReloadAndPaint500Windows(benchmark::State& state) {
    SidebarPanelFixture fixture;
    fixture.panel->showSidebar(false, false, false, SidebarPresentationStateMachine::Source::direct, false);
    WindowIndexSnapshot fewer = fixture.snapshot;
    fewer.windows.erase(fewer.windows.begin() + 3);
    QWidget& window = *fixture.view->view().window();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        fixture.registry->publish(flip ? fewer : fixture.snapshot);
        window.repaint();
    }
}
BENCHMARK(BM_SidebarRefreshFullReloadAndPaint500Windows)->Unit(benchmark::kMicrosecond);

// The edge reveal over preloaded rows up to "presentationReturned": the 1-point strip placed, laid out, drawn
// and ordered front; the animation only started. Hiding between runs is not timed.
void BM_SidebarEdgeRevealToPresentationReturned(benchmark::State& state) {
    SidebarPanelFixture fixture;
    fixture.panel->showSidebarFromEdgeReveal();
    fixture.panel->hidePanel(false);
    QApplication::processEvents();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture.panel->showSidebarFromEdgeReveal();
        const auto returned = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
        fixture.panel->hidePanel(false);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SidebarEdgeRevealToPresentationReturned)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
