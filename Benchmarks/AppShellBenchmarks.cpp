/*
 * Times the rebuilding of the status menu and the composing of the developer diagnostics text. The
 * menu benchmark configures one controller over and over and deletes the replaced widgets in
 * between. The diagnostics benchmark saves settings in a temporary folder, fills a registry
 * snapshot, and asks one provider for its text repeatedly. Both prepare their inputs before the
 * timing loop.
 */
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QMenu>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "QtBenchmarkApplication.hpp"
#include "RealisticWindows.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"

namespace {

using namespace vindrel;

// The status menu rebuilt as every settings, trust or engine change rebuilds it: developer mode on, so the
// menu has all its rows. The old menu is deleted as the event loop would delete it.
void BM_StatusMenuRebuild(benchmark::State& state) {
    // Qt needs its application object before a widget such as the menu is made.
    benchmarks::ensureQtApplication();
    StatusItemController controller({std::make_shared<ManualExecutor>(), [] { return true; }, [](const std::string&, const std::string&) {}});
    AppSettings settings = AppSettings::defaults();
    settings.developerModeEnabled = true;
    StatusItemActions actions;
    actions.quit = [] {};
    actions.openSettings = [] {};
    for (auto _ : state) {
        // The arguments are equal in every round, so a configure that skipped unchanged input
        // would leave nothing here to measure.
        controller.configure(settings, false, true, true, WindowEngineStatus::ready(), actions);
        // Part of the measured time, and it keeps replaced menus from piling up while no event
        // loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(controller.menu());
    }
    state.counters["rows"] = static_cast<double>(controller.entries().size());
}
BENCHMARK(BM_StatusMenuRebuild)->Unit(benchmark::kMicrosecond);

// Answers the provider's questions with prepared values. The snapshot is returned by value, so
// each request copies its whole window list, and that cost grows with the window count.
class BenchmarkRegistry final : public RuntimeDiagnosticsRegistry {
public:
    WindowRegistrySnapshot snapshot;
    WindowRegistrySnapshot currentRegistrySnapshot() override { return snapshot; }
    std::int64_t activityEntryCount() override { return 120; }
    std::optional<std::int64_t> windowEngineResolvedSymbolCount() override { return 24; }
    // Fixed at 300, also in the run with 30 windows.
    std::optional<std::int64_t> windowEngineSubscribedWindowCount() override { return 300; }
    std::optional<std::int64_t> windowEngineEventProfileMajorVersion() override { return 1; }
    bool windowEngineUsesRuntimeEventProbe() override { return false; }
    std::optional<Date> windowEngineLastSuccessfulInventoryAt() override { return benchmarks::realisticNow(); }
    std::optional<Date> windowEngineLastEventAt() override { return benchmarks::realisticNow(); }
};

// The developer diagnostics text over a registry of realistic windows, with ignore rules to apply to each.
void BM_DiagnosticsText(benchmark::State& state) {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array.
    // It returns null on failure, and the benchmark then ends before any setup.
    char folderName[] = "/tmp/vindrel-benchmark-XXXXXX";
    if (!mkdtemp(folderName)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder(folderName);
    {
        // The inner block ends the lives of the repository, registry and provider before the
        // folder is removed.
        AppSettingsRepository repository{SettingsStore(ApplicationPaths(folder / "support")), NotificationCenter::create()};
        AppSettings settings = repository.current();
        settings.ignoredBundleIdentifiers = {"com.spotify.client", "org.example.hidden"};
        settings.ignoredWindowTitlePatterns = {"*private*", "Picture-in-Picture"};
        // The settings above are a local copy; only the save puts the ignore rules into the
        // repository given to the provider.
        repository.save(settings, false);

        auto registry = std::make_shared<BenchmarkRegistry>();
        registry->snapshot.generation = 42;
        registry->snapshot.nativeWindowIdentityAvailable = true;
        registry->snapshot.windowEngineStatus = WindowEngineStatus::ready();
        const auto windows = benchmarks::realisticWindows(static_cast<int>(state.range(0)));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const WindowItem& item = windows[i];
            WindowRegistryWindow window;
            // Numbered from 1 in list order, so each window has its own ID.
            window.nodeID = WindowNodeID{Uuid::fromInteger(i + 1)};
            // The launch date follows from the process ID: process 1000 gets second 2000. Windows
            // of one process thus share an instance ID.
            window.processInstanceID = ProcessInstanceID(item.identity.bundleIdentifier, item.identity.processIdentifier,
                                                         Date::fromSecondsSince1970(1000.0 + item.identity.processIdentifier));
            window.nativeWindowNumber = item.identity.windowNumber;
            window.applicationName = item.applicationName;
            window.title = item.title;
            window.isOnScreen = true;
            registry->snapshot.windows.push_back(window);
        }
        // front() needs at least one window, so the benchmark's argument must not be zero.
        registry->snapshot.currentFocusedNodeID = registry->snapshot.windows.front().nodeID;
        // The provider reaches this tally through a lambda that returns a reference, so it must be
        // declared first and outlive the provider.
        const WindowSwitchFeedbackTally tally;
        RuntimeDiagnosticsProvider provider(repository, registry, 1, HostPlatformDescription{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "X11/EWMH"},
                                            [&tally]() -> const WindowSwitchFeedbackTally& { return tally; });
        const GlobalHotkeyRuntimeStatus hotkeys{"Recent Hotkey: registered", "Current App Hotkey: registered"};
        const std::optional<FrontmostApplicationInfo> front = FrontmostApplicationInfo{1000, "Firefox"};
        for (auto _ : state) benchmark::DoNotOptimize(provider.diagnosticsText(front, hotkeys));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiagnosticsText)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
