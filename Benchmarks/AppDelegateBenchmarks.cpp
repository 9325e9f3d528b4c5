/*
 * Times the program at three points: the version check in a child process, the delegate's start up
 * to its first ready window list, and a settings save that registers the shortcuts again. The last
 * two work through LaunchDesk, which ties a simulated desktop, an executor, a notification center
 * and a keyboard router to the factories from which the delegate makes its services. Those
 * factories point back into the desk, so the delegate must be terminated and destroyed before it.
 * Each benchmark checks an outcome (exit status, ready flag or registration count) and stops with
 * an error if it is wrong.
 */
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QMenu>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "QtBenchmarkApplication.hpp"
#include "RefusingHotKeyRegistrar.hpp"
#include "InertSidebarPanel.hpp"
#include "RegistryServiceDesk.hpp"
#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"
#include "VindrelApp/AppLifecycle/AppDelegate.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"

// POSIX leaves this declaration to the program. Through it the child gets the benchmark's own
// environment.
extern char** environ;

namespace {

using namespace vindrel;
using benchmarks::ServiceDesk;

// The program's one-shot check as a user runs it: start, print, exit.
void BM_VersionCheck(benchmark::State& state) {
    // The argument list takes pointers to non-const characters, so the strings are local arrays.
    // The closing nullptr marks the end of the list.
    char program[] = VINDREL_EXECUTABLE;
    char option[] = "--version";
    char* arguments[] = {program, option, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends only the child's standard output to /dev/null, so the version text does not mix with
    // the benchmark report. The actions serve every round and are destroyed once after the loop,
    // which the breaks reach as well.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = -1;
        // posix_spawn returns the error number itself, with 0 for success.
        if (::posix_spawn(&pid, program, &actions, nullptr, arguments, environ) != 0) {
            state.SkipWithError("the program did not start");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit status has a meaning only after a normal exit, so that is tested first. A child
        // ended by a signal fails here too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the check failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
// The work happens in another process, whose processor time is not the benchmark's own, so the
// wall clock is used.
BENCHMARK(BM_VersionCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application delegate over the simulated desktop's registry service, with the program's own services
// offscreen: a keyboard router without a tap (the shortcuts work through it alone), the trust read inline.
struct LaunchDesk {
    // 300 windows are passed on as 30 and 10. The division drops the rest, so 305 would give the
    // same desk; use multiples of ten.
    explicit LaunchDesk(int windows) : desk(windows / 10, 10, false) {}

    // Most of these factories capture this, so the desk must neither move nor go away while a
    // delegate holds them.
    AppNeighbours neighbours() {
        AppNeighbours made;
        made.executor = executor;
        made.notificationCenter = center;
        made.makeStatusItemController = [this] {
            return std::make_unique<StatusItemController>(StatusItemController::Dependencies{
                executor, [] { return true; }, [](const std::string&, const std::string&) {}});
        };
        made.makeHotkeyCoordinator = [this] {
            return GlobalHotkeyCoordinator::create(
                GlobalHotkeyCoordinator::monitorFactory(router, std::make_shared<benchmarks::RefusingHotKeyRegistrar>(),
                                                        GlobalHotkeyInputDelivery::create(*executor)),
                GlobalKeyboardCaptureControl::live(router, [] { return true; }), AppDelegate::routerRecoveryAttempts,
                *executor, [this](const std::string& line) {
                    // Registrations are seen only through this log line, by its opening words. If
                    // the wording changes, the count stays at zero and the settings benchmark
                    // stops with an error.
                    if (line.rfind("Hotkeys registered", 0) == 0) ++registrations;
                });
        };
        made.makeSidebarEdgeRevealCoordinator = [this] {
            SidebarEdgeRevealMonitor::Environment environment;
            // A bare pointer: the desk's own member keeps the executor alive.
            environment.executor = executor.get();
            return SidebarEdgeRevealCoordinator::create(std::move(environment));
        };
        made.makeAccessibilityTrustWorker = [this](std::function<bool()> isTrusted) {
            return std::make_shared<AccessibilityTrustWorker>(std::move(isTrusted), executor,
                                                              SerialWorker::Mode::inlineOnCaller);
        };
        made.makeSoftwareUpdateController = [] { return std::make_unique<SoftwareUpdateController>(nullptr, nullptr); };
        made.makeWindowRegistryService = [this](const ApplicationPaths&) {
            // The registry pointer and the three closures share one service, so start, stop and
            // the permission notice reach the object that the delegate reads.
            auto service = desk.makeService();
            AppRegistryService registry;
            registry.registry = service;
            registry.start = [service] { service->start(); };
            registry.stop = [service] { service->stop(); };
            registry.accessibilityPermissionDidChange = [service] { service->accessibilityPermissionDidChange(); };
            return registry;
        };
        made.makeRuntimeDiagnosticsProvider = [](const AppSettingsRepository&, std::shared_ptr<RuntimeDiagnosticsRegistry>) {
            // Gives no provider, so diagnostics add nothing to the measured launch.
            return std::unique_ptr<RuntimeDiagnosticsProvider>();
        };
        made.makeRecentHoldCoordinator = [this](std::shared_ptr<AppSettingsRepository> settings) {
            RecentHoldSwitchCoordinator::Dependencies dependencies;
            dependencies.settingsRepository = std::move(settings);
            // The same router as the hotkey coordinator's, but with a separate input delivery.
            dependencies.router = router;
            dependencies.delivery = GlobalHotkeyInputDelivery::create(*executor);
            return RecentHoldSwitchCoordinator::make(*executor, std::move(dependencies));
        };
        made.windowCoordinatorDependencies = [this](std::shared_ptr<AppSettingsRepository>,
                                                    std::shared_ptr<WindowListRegistry>) {
            ApplicationWindowCoordinator::Dependencies dependencies;
            dependencies.executor = executor;
            dependencies.ownApplication = desk.world.interfaces().ownApplication;
            // Takes whatever arguments the factory is called with and ignores them; the sidebar is
            // an inert panel.
            dependencies.makeSidebar = [](auto&&...) { return std::make_shared<InertSidebarPanel>(); };
            dependencies.switcher.viewController.executor = executor;
            dependencies.switcher.viewController.workspace = desk.world.interfaces().workspace;
            dependencies.switcher.showFeedback = [](const std::string&, const std::string&) {};
            return dependencies;
        };
        made.isTrayShown = [](const StatusItemController&) { return true; };
        made.softwareUpdatesConfigured = [] { return false; };
        return made;
    }

    std::unique_ptr<AppDelegate> makeDelegate() {
        // Settings are kept under the desk's folder. The first argument stands where the program
        // name does on a command line.
        return std::make_unique<AppDelegate>(desk.world.interfaces(), SettingsStore(ApplicationPaths(desk.folder)),
                                             AppLaunchOptions::fromArguments({"vindrel", "--skip-welcome"}), neighbours());
    }

    // Runs the desktop until the delegate has seen its first ready window list.
    bool launch(AppDelegate& delegate) {
        delegate.applicationDidFinishLaunching();
        // At most 400 steps of 0.01, so the launch has 4.0 of the desk's simulated time. The loop
        // may end by either condition, hence the flag is read again for the result.
        for (int step = 0; step < 400 && !delegate.hasLoggedLaunchReady(); ++step) desk.advance(0.01);
        return delegate.hasLoggedLaunchReady();
    }

    // Must be declared before the executor, which only borrows from its world. Members are
    // destroyed in reverse order, so the borrower goes first.
    ServiceDesk desk;
    std::shared_ptr<MainExecutor> executor = ServiceDesk::borrowed<MainExecutor>(desk.world.executor());
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({nullptr});
    int registrations = 0;
};

// Qt carries out deleteLater when an event loop handles the posted event. No such loop runs here,
// so the events are sent by hand for all receivers.
void discardDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// From the delegate's construction to the first ready window list at launch, over a desktop of this many
// windows: every service built, the registry started and read, the tray menu, the shortcuts and the switcher
// made.
void BM_DelegateConstructionToLaunchReady(benchmark::State& state) {
    benchmarks::ensureQtApplication();
    const int windows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto desk = std::make_unique<LaunchDesk>(windows);
        state.ResumeTiming();
        auto delegate = desk->makeDelegate();
        const bool ready = desk->launch(*delegate);
        state.PauseTiming();
        if (!ready) state.SkipWithError("the launch never became ready");
        // The order matters: the delegate ends its services, then it is destroyed, then the desk
        // its factories point into, and last the widgets left for deferred deletion. A launch that
        // failed is taken down the same way before the break.
        delegate->applicationWillTerminate();
        delegate.reset();
        desk.reset();
        discardDeferredDeletes();
        state.ResumeTiming();
        if (!ready) break;
    }
}
// The count is fixed because each round also builds and destroys a desk outside the measured time.
BENCHMARK(BM_DelegateConstructionToLaunchReady)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

// A settings save that changes the recent-windows shortcut, to the new shortcuts registered: the file written,
// the change notice, the tray menu rebuilt and the monitors replaced.
void BM_SettingsSaveToShortcutsRegistered(benchmark::State& state) {
    benchmarks::ensureQtApplication();
    LaunchDesk desk(300);
    auto delegate = desk.makeDelegate();
    if (!desk.launch(*delegate) || desk.registrations == 0) {
        state.SkipWithError("the shortcuts were never registered");
        return;
    }
    AppSettings settings = delegate->settingsRepository().current();
    bool alternate = false;
    for (auto _ : state) {
        // Flips before use, so the first save writes Option-Tab, the second Command-Tab, and no
        // two saves in a row carry the same shortcut.
        alternate = !alternate;
        settings.switcherHotkeyDescription = alternate ? "Option-Tab" : "Command-Tab";
        const int before = desk.registrations;
        delegate->settingsRepository().save(settings, true);
        // Exactly one new registration must have happened by the time save returns, since nothing
        // here advances the desk. None and two both count as errors.
        if (desk.registrations != before + 1) {
            state.SkipWithError("the save did not register the shortcuts again");
            break;
        }
        // Old menus are deleted outside the measured time, yet in every round, so they do not pile
        // up.
        state.PauseTiming();
        discardDeferredDeletes();
        state.ResumeTiming();
    }
    delegate->applicationWillTerminate();
}
BENCHMARK(BM_SettingsSaveToShortcutsRegistered)->Unit(benchmark::kMillisecond);

}  // namespace
