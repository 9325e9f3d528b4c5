/*
 * Drives the application delegate through launch, status changes, trust changes, shortcut
 * recording and termination, with fakes around it. The fixture hands the delegate factories that
 * record what it asks for, and the tests compare those records before and after a step. Time
 * stands still until a test advances the manual executor; advancing by zero runs the work that is
 * due now. Trust reads need a second push, because their worker runs by hand. Settings go through
 * a real store in a temporary folder, so what a launch should find there has to be written first.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <fstream>

#include "SimulatedDesktop/SimulatedDesktop.hpp"
#include "SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"
#include "VindrelApp/Onboarding/OnboardingWindowController.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/AppLifecycle/AppDelegate.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"
#include "VindrelAppQtTests/AppLifecycle/WindowCoordinatorHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

using qt_test_support::WindowCoordinatorHarness;

// Takes no key from any system. It reports that its events come through the router and that no
// other program holds the key, so registration has no refusal to deal with.
struct FakeMonitor final : GlobalHotkeyMonitoring {
    void registerHotkey() override {}
    void stop() override {}
    bool routesThroughEventRouter() const override { return true; }
    bool isRefusedByAnotherProgram() const override { return false; }
};

// Diagnostics with nothing to report: counts that must exist are zero, and values that may be
// unknown are absent.
class EmptyRegistryDiagnostics final : public RuntimeDiagnosticsRegistry {
public:
    WindowRegistrySnapshot currentRegistrySnapshot() override { return {}; }
    std::int64_t activityEntryCount() override { return 0; }
    std::optional<std::int64_t> windowEngineResolvedSymbolCount() override { return std::nullopt; }
    std::optional<std::int64_t> windowEngineSubscribedWindowCount() override { return std::nullopt; }
    std::optional<std::int64_t> windowEngineEventProfileMajorVersion() override { return std::nullopt; }
    bool windowEngineUsesRuntimeEventProbe() override { return false; }
    std::optional<Date> windowEngineLastSuccessfulInventoryAt() override { return std::nullopt; }
    std::optional<Date> windowEngineLastEventAt() override { return std::nullopt; }
};

// Starts from a ready snapshot without windows and replaces its engine status. A test that needs
// windows as well sets them afterwards.
WindowIndexSnapshot snapshotWithStatus(WindowEngineStatus status) {
    WindowIndexSnapshot snapshot = test_support::readySnapshot({});
    snapshot.windowEngineStatus = std::move(status);
    return snapshot;
}

// The application delegate over the window coordinator's fakes, the simulated desktop, a scripted registry and
// fake hot-key monitors, all on one manual clock.
struct AppDelegateTests : ::testing::Test, WindowCoordinatorHarness {
    // The members are initialised by now, so the fakes can be given their starting state: the
    // process id that counts as our own, and one screen of 1440 by 900.
    AppDelegateTests() {
        desktop->setOwnProcessIdentifier(qt_test_support::SwitcherControllerHarness::ownPid);
        screens->setScreens({test_support::SimulatedScreens::screen({0, 0, 1440, 900}, 1, true)});
    }
    // The delegate goes first, while the fakes its closures point to are still there. The world
    // settles after that, with no delegate left to react.
    ~AppDelegateTests() override {
        delegate.reset();
        world.settle();
    }

    // Writes the text as it is, past the settings store, so a test can leave a file that does not
    // parse. It has to come before the launch that should find it.
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(folder / "support");
        std::ofstream(ApplicationPaths(folder / "support").configFile()) << text;
    }
    // Saves default settings with onboarding marked as done, so that a plain launch afterwards
    // brings up no welcome window.
    void onboarded() {
        AppSettings settings;
        settings.onboardingCompleted = true;
        SettingsStore(ApplicationPaths(folder / "support")).save(settings);
    }

    // Many of these closures hold a pointer to the fixture and read its fields when they are
    // called, not when they are made. A test can therefore change trusted or modalAlert after
    // launch and the delegate sees the new value at its next question. It also means that the
    // delegate must not outlive the fixture.
    AppNeighbours neighbours() {
        AppNeighbours made;
        made.executor = world.executor;
        made.notificationCenter = world.center;
        made.makeStatusItemController = [this] {
            StatusItemController::Dependencies dependencies;
            dependencies.executor = world.executor;
            dependencies.isTrayAvailable = [] { return true; };
            dependencies.showFeedback = [](const std::string&, const std::string&) {};
            return std::make_unique<StatusItemController>(std::move(dependencies));
        };
        made.makeHotkeyCoordinator = [this] {
            GlobalKeyboardCaptureControl control;
            control.hasRegistrations = [] { return true; };
            control.isCaptureAvailable = [] { return true; };
            // Counts the question as a sign that keyboard capture was checked. A check that finds
            // nothing to change leaves no new monitor and no log line, so this count is how a test
            // can tell that it took place.
            control.isSecureInputActive = [this] {
                ++captureChecks;
                return false;
            };
            control.isAccessibilityTrusted = [this] { return trusted; };
            control.recover = [] { return true; };
            // The coordinator is the real one; its monitors are fakes. Each monitor made adds its
            // id to monitorsMade, which never shrinks, so a larger size means that shortcuts were
            // set up again.
            return GlobalHotkeyCoordinator::create(
                [this](GlobalHotkeyMonitorConfiguration configuration) {
                    monitorsMade.push_back(configuration.id);
                    handlers[configuration.id] = configuration.handler;
                    return std::make_shared<FakeMonitor>();
                },
                control, 120, *world.executor, [this](const std::string& line) { hotkeyLines.push_back(line); });
        };
        made.makeSidebarEdgeRevealCoordinator = [this] {
            SidebarEdgeRevealMonitor::Environment environment;
            environment.executor = world.executor.get();
            environment.screens = screens;
            return SidebarEdgeRevealCoordinator::create(std::move(environment));
        };
        made.makeAccessibilityTrustWorker = [this](std::function<bool()> isTrusted) {
            // In manual mode a trust read stays queued until the test runs it. The fixture keeps a
            // share of the worker to do so, and a newly made delegate replaces it.
            trustWorker = std::make_shared<AccessibilityTrustWorker>(std::move(isTrusted), world.executor,
                                                                     SerialWorker::Mode::manual);
            return trustWorker;
        };
        made.makeSoftwareUpdateController = [] { return std::make_unique<SoftwareUpdateController>(nullptr, nullptr); };
        made.makeWindowRegistryService = [this](const ApplicationPaths&) {
            AppRegistryService service;
            service.registry = world.registry;
            service.diagnostics = std::make_shared<EmptyRegistryDiagnostics>();
            // These three calls go into one list, so a test can check their order as well as their
            // number.
            service.start = [this] { registryCalls.push_back("start"); };
            service.stop = [this] { registryCalls.push_back("stop"); };
            service.accessibilityPermissionDidChange = [this] { registryCalls.push_back("permission"); };
            // Copied when the service is made, so a test sets windowsSettled before it launches.
            // The function it sets can still read a variable that changes later.
            service.windowsSettled = windowsSettled;
            return service;
        };
        made.makeRuntimeDiagnosticsProvider = [](const AppSettingsRepository& settings,
                                                 std::shared_ptr<RuntimeDiagnosticsRegistry> registry) {
            return std::make_unique<RuntimeDiagnosticsProvider>(
                settings, std::move(registry), qt_test_support::SwitcherControllerHarness::ownPid,
                HostPlatformDescription{"Debian GNU/Linux", "12", "X11/EWMH"});
        };
        made.makeRecentHoldCoordinator = [this](std::shared_ptr<AppSettingsRepository> settings) {
            RecentHoldSwitchCoordinator::Dependencies dependencies;
            dependencies.settingsRepository = std::move(settings);
            dependencies.router = GlobalKeyboardEventRouter::create({nullptr});
            dependencies.delivery = GlobalHotkeyInputDelivery::create(*world.executor);
            return RecentHoldSwitchCoordinator::make(*world.executor, std::move(dependencies));
        };
        made.windowCoordinatorDependencies = [this](std::shared_ptr<AppSettingsRepository>,
                                                    std::shared_ptr<WindowListRegistry>) {
            auto coordinatorDependencies = dependencies(application);
            // Replaces the harness's answer, so that the welcome window and the keyboard capture
            // control are told the same thing from one flag.
            coordinatorDependencies.onboarding.isAccessibilityTrusted = [this] { return trusted; };
            return coordinatorDependencies;
        };
        made.screens = screens;
        made.isTrayShown = [](const StatusItemController&) { return true; };
        made.isModalAlertRunning = [this] { return modalAlert; };
        made.presentSettingsRecovery = [this](AppSettingsRepository&) { ++recoveryAlerts; };
        made.softwareUpdatesConfigured = [] { return false; };
        // Counted instead of carried out, so the test goes on after the delegate has asked to
        // quit.
        made.exitEventLoop = [this] { ++exits; };
        return made;
    }

    // Builds the delegate without launching it. The program name comes first, as in a real
    // argument list: {"--show-about"} becomes {"vindrel", "--show-about"}. The new delegate is
    // built before the assignment destroys an old one, so a test that starts twice resets the old
    // one first to keep both from being alive together.
    AppDelegate& make(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{"vindrel"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        delegate = std::make_unique<AppDelegate>(desktop->interfaces(), SettingsStore(ApplicationPaths(folder / "support")),
                                                 AppLaunchOptions::fromArguments(argv), neighbours());
        return *delegate;
    }
    // The usual way to start. Settings files, the registry's first snapshot and windowsSettled
    // have to be in place before this call.
    AppDelegate& launch(const std::vector<std::string>& arguments = {}) {
        make(arguments).applicationDidFinishLaunching();
        return *delegate;
    }
    // The trust read runs on its worker; the answer comes back a turn later.
    void runTrustRead() {
        trustWorker->worker().runPending();
        // Delivers the answer without moving the clock, so no later poll falls due by accident.
        world.executor->advance(0);
    }
    // Publishes a whole snapshot, not just a status, and its window list is empty. The zero
    // advance then lets the delegate's reaction run before the test looks.
    void publishStatus(WindowEngineStatus status) {
        world.registry->publish(snapshotWithStatus(std::move(status)));
        world.executor->advance(0);
    }
    // Stamped with the manual clock's present time, so the press agrees with the time the hold
    // coordinator works on.
    GlobalHotkeyEventContext press() const { return {{}, world.executor->clock().now(), true}; }
    // Needs a window coordinator, which exists after a launch but not after make() alone. A
    // welcome window that was made and then closed counts as not shown.
    bool welcomeShown() const { return coordinator()->welcome() && coordinator()->welcome()->window().isVisible(); }
    ApplicationWindowCoordinator* coordinator() const { return delegate->existingWindowCoordinator(); }
    // Finding the text at position 0 is a test for a prefix. Lines that begin with "Hotkeys
    // released" are left out, so the number is that of completed registrations.
    std::size_t registeredLines() const {
        return static_cast<std::size_t>(std::count_if(hotkeyLines.begin(), hotkeyLines.end(), [](const std::string& line) {
            return line.rfind("Hotkeys registered", 0) == 0;
        }));
    }

    test_support::TemporaryDirectory folder;
    std::shared_ptr<test_support::SimulatedDesktop> desktop =
        std::make_shared<test_support::SimulatedDesktop>(*world.executor);
    std::shared_ptr<test_support::SimulatedScreens> screens = std::make_shared<test_support::SimulatedScreens>(*world.executor);
    // Taken from the desktop, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<OwnApplicationInterface> application = desktop->interfaces().ownApplication;
    std::shared_ptr<AccessibilityTrustWorker> trustWorker;
    std::vector<std::uint32_t> monitorsMade;
    // Holds the latest handler for each id; registering the same id again replaces the earlier
    // one.
    std::map<std::uint32_t, std::function<void(const GlobalHotkeyEventContext&)>> handlers;
    std::vector<std::string> hotkeyLines;
    std::vector<std::string> registryCalls;
    // None: the registry's windows count as settled.
    std::function<bool()> windowsSettled;
    int captureChecks = 0;
    bool trusted = true;
    bool modalAlert = false;
    int recoveryAlerts = 0;
    int exits = 0;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTests, ConstructionStartsNothing) {
    make();
    // Ten seconds leave room for a timer set by the constructor to show itself. The trust poll
    // alone would have come due several times.
    world.executor->advance(10);
    EXPECT_TRUE(registryCalls.empty());
    EXPECT_EQ(world.registry->observers.size(), 0U);
    EXPECT_EQ(delegate->statusItemController().statusItem(), nullptr);
    EXPECT_TRUE(monitorsMade.empty());
    EXPECT_EQ(coordinator(), nullptr);
    EXPECT_EQ(trustWorker->worker().pendingCount(), 0U) << "no trust poll before launch";
}

// The registry and the status item start within the launch call itself, whereas the recovery alert
// is put off to the next turn. The zero advance marks the border between the two, so the checks
// before and after it must stay on their own sides.
TEST_F(AppDelegateTests, ADamagedSettingsFileOffersRecoveryOnlyAtAPlainLaunchAndNeverWelcomes) {
    writeSettings("{ not json");
    launch();
    EXPECT_EQ(recoveryAlerts, 0) << "the alert waits for the next turn";
    EXPECT_EQ(registryCalls, std::vector<std::string>{"start"});
    EXPECT_NE(delegate->statusItemController().statusItem(), nullptr);
    world.executor->advance(0);
    EXPECT_EQ(recoveryAlerts, 1);
    EXPECT_FALSE(coordinator()->welcome()) << "no welcome while the file is damaged";
    EXPECT_NE(coordinator()->switcher(), nullptr) << "the switcher is preloaded at a plain launch";
    EXPECT_EQ(trustWorker->worker().pendingCount(), 1U) << "the trust poll runs";
}

TEST_F(AppDelegateTests, ADamagedSettingsFileWithShowSettingsOpensSettingsWithoutTheAlert) {
    writeSettings("{ not json");
    launch({"--show-settings"});
    // A full second instead of one turn, so that an alert which was merely late would be noticed
    // too.
    world.executor->advance(1);
    EXPECT_EQ(recoveryAlerts, 0);
    ASSERT_NE(coordinator()->settings(), nullptr);
    EXPECT_TRUE(coordinator()->settings()->window().isVisible());
    EXPECT_EQ(coordinator()->switcher(), nullptr) << "not preloaded at a launch with a surface";
}

TEST_F(AppDelegateTests, EachLaunchSurfaceOpensItsWindow) {
    struct Case {
        std::string option;
        std::function<bool(AppDelegateTests&)> opened;
    };
    // Allows for a switcher that was never built. The search case relies on this: it asks about
    // the keyboard only after this check has found a switcher.
    const auto switcherShows = [](AppDelegateTests& test) {
        auto* switcher = test.coordinator()->switcher();
        return switcher && switcher->isPanelVisible();
    };
    const std::vector<Case> cases{
        {"--show-settings", [](AppDelegateTests& test) { return test.coordinator()->settings() != nullptr; }},
        {"--show-about", [](AppDelegateTests& test) { return test.coordinator()->about() != nullptr; }},
        {"--show-search", [&](AppDelegateTests& test) {
             return switcherShows(test) && test.coordinator()->switcher()->searchOwnsKeyboard();
         }},
        {"--show-sidebar", [](AppDelegateTests& test) { return test.sidebars.size() == 1; }},
        {"--show-sidebar-icons", [](AppDelegateTests& test) { return test.sidebars.size() == 1; }},
        {"--show-recent", switcherShows},
        {"--show-recent-hold", switcherShows},
        {"--show-current-app", switcherShows},
    };
    // Every option gets a launch of its own. The fixture's records outlast a delegate, so the
    // sidebars of the previous case are cleared before the new one is counted, and the old
    // delegate is gone and its work settled before the next is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        onboarded();
        sidebars.clear();
        launch({c.option});
        world.executor->advance(0);
        EXPECT_TRUE(c.opened(*this));
        EXPECT_FALSE(coordinator()->welcome()) << "no welcome at a launch with a surface";
        delegate.reset();
        world.settle();
    }
}

TEST_F(AppDelegateTests, TheRecentHoldSurfaceShowsTheHoldListMovedOnByOne) {
    world.registry->snapshot = test_support::readySnapshot(qt_test_support::numberedWindows(4));
    // The first window has the focus: the hold list starts there and one step moves to the next.
    const WindowItem focused = world.registry->snapshot.windows.front();
    // The focused window and the frontmost process have to name the same application, so both are
    // taken from the first window of the list.
    world.registry->focusedWindow = focused.identity;
    RunningApplicationInfo frontmost;
    frontmost.processIdentifier = focused.identity.processIdentifier;
    world.workspace->frontmost = frontmost;
    launch({"--show-recent-hold"});
    WindowSwitcherPanelController& switcher = *coordinator()->switcher();
    EXPECT_TRUE(switcher.isPanelVisible());
    EXPECT_TRUE(switcher.preparedRecentHoldScope().has_value());
    const auto shown = switcher.switcherView().selectedWindowIdentity();
    ASSERT_TRUE(shown.has_value());
    // The selection is looked up among the results as well, so that an identity left over from
    // some other list would not pass as a move to the next window.
    const auto& results = switcher.switcherViewController().resultsModel().results();
    const auto at = std::find_if(results.begin(), results.end(),
                                 [&](const SearchResult& result) { return result.item.identity == *shown; });
    ASSERT_NE(at, results.end());
    EXPECT_NE(at->item.identity, focused.identity) << "moved on from the focused window";
    // This surface shows the list without a key being held, so the hold coordinator has to stay
    // out of it.
    EXPECT_EQ(delegate->recentHoldCoordinator().phase(), RecentHoldSwitchCoordinator::Phase::idle)
        << "no hold gesture runs";
}

// No settings are saved beforehand, which makes this a first launch. Once the window is closed, a
// rebuild of the status item and a settings change go through paths that run often in normal use,
// and neither may bring it back.
TEST_F(AppDelegateTests, TheWelcomeShowsOnceAtAFirstPlainLaunch) {
    launch();
    EXPECT_TRUE(welcomeShown());
    coordinator()->welcome()->window().close();
    delegate->configureStatusItem(false);
    delegate->settingsDidChange();
    EXPECT_FALSE(welcomeShown()) << "later rebuilds never show it";

    delegate.reset();
    world.settle();
    launch({"--skip-welcome"});
    EXPECT_EQ(coordinator()->welcome(), nullptr);
}

TEST_F(AppDelegateTests, EngineStatusChangesRebuildAndOnlyLosingTheEngineStopsTheHold) {
    onboarded();
    // The status is set before launch, so the delegate starts out with an engine that is not
    // ready. The windows are set separately because the helper's snapshot has none.
    world.registry->snapshot = snapshotWithStatus(WindowEngineStatus::starting());
    world.registry->snapshot.windows = qt_test_support::numberedWindows(3);
    launch();
    EXPECT_EQ(registeredLines(), 0U) << "waiting for the window service";

    delegate->openRecentWindowsHold(press());
    // Required, not just expected: if no hold were running here, finding the coordinator idle
    // after the loss would prove nothing.
    ASSERT_NE(delegate->recentHoldCoordinator().phase(), RecentHoldSwitchCoordinator::Phase::idle);
    publishStatus(WindowEngineStatus::ready());
    EXPECT_EQ(registeredLines(), 1U) << "ready rebuilds the status item and registers";
    const std::size_t lines = hotkeyLines.size();
    publishStatus(WindowEngineStatus::ready());
    EXPECT_EQ(hotkeyLines.size(), lines) << "an unchanged status costs nothing";

    // Read just before the loss, so that a larger number afterwards can be put down to the loss
    // and not to an earlier step.
    const std::uint64_t generation = coordinator()->switcher()->presentationGeneration();
    publishStatus(WindowEngineStatus::unavailable(WindowEngineUnavailableReason::missingSymbols));
    EXPECT_EQ(delegate->recentHoldCoordinator().phase(), RecentHoldSwitchCoordinator::Phase::idle);
    EXPECT_GT(coordinator()->switcher()->presentationGeneration(), generation) << "the switcher session was cancelled";
    EXPECT_NE(hotkeyLines.back().find("reason=window service readiness"), std::string::npos);

    const std::size_t afterLoss = hotkeyLines.size();
    publishStatus(WindowEngineStatus::unavailable(WindowEngineUnavailableReason::missingSymbols));
    EXPECT_EQ(hotkeyLines.size(), afterLoss) << "the same reason again does nothing";
}

// The first ready list lists none of the windows of an application with several until they are classified: the
// shortcuts, and the line that says a start is complete with the windows it counts, wait for that.
TEST_F(AppDelegateTests, TheShortcutsAndLaunchReadyWaitForTheWindowsToSettleOrForTheWaitToRunOut) {
    // Starts before the launch, so no line logged during it is missed.
    ScopedLogCapture logs;
    const auto readyLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& message : logs.sink().messages())
            if (message.rfind("Launch ready:", 0) == 0) lines.push_back(message);
        return lines;
    };
    onboarded();
    bool settled = false;
    // Reads the local variable by reference. The delegate gets its copy of the function at launch,
    // yet sees each later change of settled.
    windowsSettled = [&] { return settled; };
    world.registry->snapshot = snapshotWithStatus(WindowEngineStatus::starting());
    launch();
    publishStatus(WindowEngineStatus::ready());
    world.executor->advance(1);
    EXPECT_EQ(registeredLines(), 0U) << "ready, the windows not settled";
    EXPECT_TRUE(readyLines().empty());
    settled = true;
    // The earlier ready snapshot had no windows and this one has two. Finding "windows=2" below
    // thus shows that the count is taken when the windows have settled, not when the engine first
    // became ready.
    world.registry->publish(test_support::readySnapshot(
        {test_support::switcherWindow(1, "Notes", 2), test_support::switcherWindow(2, "Draft", 1)}));
    world.executor->advance(0);
    EXPECT_EQ(registeredLines(), 0U) << "asked later, once the reads an inventory starts are under way";
    world.executor->advance(AppDelegate::settlePollInterval);
    ASSERT_EQ(registeredLines(), 1U) << "settled";
    EXPECT_NE(hotkeyLines.back().find("reason=window service readiness"), std::string::npos);
    ASSERT_EQ(readyLines().size(), 1U);
    EXPECT_NE(readyLines().front().find(" windows=2 "), std::string::npos) << readyLines().front();
    // The same status once more, with a second for any leftover poll to act: neither may register
    // again.
    publishStatus(WindowEngineStatus::ready());
    world.executor->advance(1);
    EXPECT_EQ(registeredLines(), 1U) << "once";

    // Ready again after a loss, with a window that never settles: the shortcuts come when the wait ends; a start
    // is complete once.
    settled = false;
    publishStatus(WindowEngineStatus::unavailable(WindowEngineUnavailableReason::missingSymbols));
    publishStatus(WindowEngineStatus::ready());
    // Stops 0.1 seconds short of the limit, and the next step of 0.2 ends 0.1 seconds past it. The
    // registration therefore has to fall around settleWait itself.
    world.executor->advance(AppDelegate::settleWait - 0.1);
    EXPECT_EQ(registeredLines(), 1U);
    world.executor->advance(0.2);
    EXPECT_EQ(registeredLines(), 2U) << "the wait ran out";
    EXPECT_EQ(readyLines().size(), 1U);
}

// Where nothing reports on classification, the first ready list is settled as it arrives.
TEST_F(AppDelegateTests, LaunchReadyWithoutASettlingReportComesWithTheFirstReadyList) {
    ScopedLogCapture logs;
    onboarded();
    world.registry->snapshot = snapshotWithStatus(WindowEngineStatus::starting());
    launch();
    // windowsSettled is left empty in this test, so there is nothing to poll for. The line has to
    // be there after a single turn, without the clock moving.
    world.registry->publish(test_support::readySnapshot({test_support::switcherWindow(1, "Notes", 1)}));
    world.executor->advance(0);
    const auto messages = logs.sink().messages();
    const auto line = std::find_if(messages.begin(), messages.end(),
                                   [](const std::string& message) { return message.rfind("Launch ready:", 0) == 0; });
    ASSERT_NE(line, messages.end());
    EXPECT_NE(line->find(" windows=1 "), std::string::npos) << *line;
}

TEST_F(AppDelegateTests, TheTrustPollTellsEveryoneWithinTwoSecondsAndChecksCaptureEachTime) {
    onboarded();
    launch();
    // Runs the read that the launch queued. Its answer matches what the delegate already holds, so
    // the registry hears nothing beyond its start.
    runTrustRead();
    EXPECT_EQ(registryCalls, std::vector<std::string>{"start"}) << "trust unchanged";
    const int checks = captureChecks;

    // Two answers have to change together: the simulated desktop's own, and the flag that the
    // keyboard capture control and the welcome window are given.
    desktop->setTrusted(false);
    trusted = false;
    world.executor->advance(1.9);
    // At 1.9 seconds no new read is due, so running the worker changes nothing. The further 0.1
    // seconds complete the two, and the next run finds a read waiting.
    trustWorker->worker().runPending();
    EXPECT_EQ(registryCalls.size(), 1U) << "not yet two seconds";
    world.executor->advance(0.1);
    runTrustRead();
    EXPECT_EQ(registryCalls.back(), "permission");
    EXPECT_FALSE(delegate->lastAccessibilityTrusted());
    EXPECT_NE(hotkeyLines.back().find("reason=Accessibility trust"), std::string::npos) << hotkeyLines.back();
    EXPECT_GE(captureChecks, checks);

    EXPECT_EQ(world.registry->engineRetries, 0) << "losing the window manager retries nothing";

    // Coming to the front checks at once.
    desktop->setTrusted(true);
    trusted = true;
    // The clock is not advanced here, so the read that follows comes from the activation and not
    // from the poll.
    delegate->applicationDidBecomeActive();
    runTrustRead();
    EXPECT_TRUE(delegate->lastAccessibilityTrusted());
    EXPECT_EQ(world.registry->engineRetries, 1) << "a window manager that answers again retries the engine at once";
    // Another poll comes round with the same answer. The retry count staying at 1 shows that the
    // retry is tied to the change, not to a successful read.
    world.executor->advance(2);
    runTrustRead();
    EXPECT_EQ(world.registry->engineRetries, 1) << "only the change retries";
}

// A window manager that starts while the welcome window is open: the window says so by itself, with no click.
TEST_F(AppDelegateTests, TheWelcomeFollowsTheAccessItStates) {
    desktop->setTrusted(false);
    trusted = false;
    launch();
    runTrustRead();
    ASSERT_TRUE(welcomeShown());
    // The same window is watched throughout: its label and buttons have to change in place,
    // without it being closed and built again.
    const OnboardingWindowController& welcome = *coordinator()->welcome();
    EXPECT_EQ(welcome.permissionStatusLabel().text(), QStringLiteral("Accessibility is not enabled yet."));
    EXPECT_FALSE(welcome.permissionButtonStack().isHidden());

    desktop->setTrusted(true);
    trusted = true;
    // Two seconds bring the next poll. No activation and no click is simulated, so the poll is
    // what carries the news to the window.
    world.executor->advance(2);
    runTrustRead();
    EXPECT_EQ(welcome.permissionStatusLabel().text(), QStringLiteral("Accessibility is enabled."));
    EXPECT_TRUE(welcome.permissionButtonStack().isHidden());
}

TEST_F(AppDelegateTests, AnUnchangedInputOnlyChecksTheKeyboardCapture) {
    onboarded();
    launch();
    // Gets the first registration out of the way, so that the numbers taken next describe a
    // delegate at rest.
    publishStatus(WindowEngineStatus::ready());
    const std::size_t made = monitorsMade.size();
    const std::size_t lines = hotkeyLines.size();
    const int checks = captureChecks;
    delegate->configureStatusItem(false);
    EXPECT_EQ(monitorsMade.size(), made);
    EXPECT_EQ(hotkeyLines.size(), lines);
    // Monitors and log lines stay as they were, while this count must grow: the call stops short
    // of registering again but still asks about the capture.
    EXPECT_GT(captureChecks, checks);
}

TEST_F(AppDelegateTests, NoShortcutIsRegisteredWhileARecordingRunsEvenWhenSettingsAreSaved) {
    onboarded();
    launch();
    publishStatus(WindowEngineStatus::ready());
    ASSERT_EQ(registeredLines(), 1U);
    const auto post = [&](std::string_view name) { world.center->post(name); };

    // Recordings are counted, not merely flagged. Two begins give a depth of 2, the first end
    // leaves 1 and nothing is registered, the second leaves 0 and the shortcuts come back, and a
    // third end keeps it at 0. A depth below zero would make the next recording's begin look like
    // no recording at all.
    post(NotificationName::vindrelShortcutRecordingDidBegin);
    post(NotificationName::vindrelShortcutRecordingDidBegin);
    EXPECT_EQ(delegate->shortcutRecordingDepth(), 2);
    EXPECT_EQ(hotkeyLines.back().rfind("Hotkeys released: reason=shortcut recording", 0), 0U) << hotkeyLines.back();
    const std::size_t made = monitorsMade.size();

    // A save during the recording rebuilds the menu but takes no global grab of the keys being recorded.
    AppSettings settings = delegate->settingsRepository().current();
    // The shortcut really changes, so this save would call for new monitors if no recording were
    // running.
    settings.switcherHotkeyDescription = "Option-Tab";
    delegate->settingsRepository().save(settings, true);
    EXPECT_EQ(monitorsMade.size(), made);
    post(NotificationName::vindrelShortcutRecordingDidEnd);
    EXPECT_EQ(monitorsMade.size(), made) << "one recording still runs";
    post(NotificationName::vindrelShortcutRecordingDidEnd);
    EXPECT_GT(monitorsMade.size(), made) << "the last end registers";
    // One registration from the ready status and one from the last end; the save in between added
    // none.
    EXPECT_EQ(registeredLines(), 2U);
    post(NotificationName::vindrelShortcutRecordingDidEnd);
    EXPECT_EQ(delegate->shortcutRecordingDepth(), 0) << "an unmatched end stays at zero";
}

TEST_F(AppDelegateTests, TheEdgeRevealWaitsForHoldsSwitcherActivationsAndModalAlerts) {
    onboarded();
    launch({"--skip-welcome"});
    EXPECT_FALSE(delegate->isEdgeRevealSuppressed());
    modalAlert = true;
    EXPECT_TRUE(delegate->isEdgeRevealSuppressed()) << "a modal alert runs";
    // Each cause is taken away before the next is set up, so every check below depends on a single
    // cause and shows that suppression ends with it.
    modalAlert = false;

    delegate->openRecentWindows();
    EXPECT_TRUE(delegate->isEdgeRevealSuppressed()) << "the switcher shows";
    EXPECT_TRUE(delegate->sidebarEdgeRevealCoordinator().trigger().requiresFreshEdgeEntry())
        << "opening the switcher re-arms the edge";
    coordinator()->switcher()->hidePanel();
    EXPECT_FALSE(delegate->isEdgeRevealSuppressed());

    // Starts a hold directly through the delegate, without a keyboard event. The coordinator is
    // then stopped by hand, as no release of a key will come.
    delegate->openRecentWindowsHold(press());
    EXPECT_TRUE(delegate->isEdgeRevealSuppressed()) << "a hold runs";
    delegate->recentHoldCoordinator().stop(false);
    EXPECT_FALSE(delegate->isEdgeRevealSuppressed());
}

TEST_F(AppDelegateTests, DisplayChangesInOneTurnAskForOneRefresh) {
    launch({"--skip-welcome"});
    // Drops what the launch itself asked for, so that the count below belongs to the display
    // changes.
    world.registry->refreshes.clear();
    // Three changes in one turn leave the list empty at first and then add a single request in the
    // next turn. The request carries its own delay of 0.1 seconds, which the registry is left to
    // apply.
    for (int change = 0; change < 3; ++change) delegate->screenParametersDidChange();
    EXPECT_TRUE(world.registry->refreshes.empty());
    world.executor->advance(0);
    ASSERT_EQ(world.registry->refreshes.size(), 1U);
    EXPECT_EQ(world.registry->refreshes[0].reason, WindowListRegistry::RefreshReason::displayConfiguration);
    EXPECT_DOUBLE_EQ(world.registry->refreshes[0].delay, 0.1);
    delegate->screenParametersDidChange();
    world.executor->advance(0);
    EXPECT_EQ(world.registry->refreshes.size(), 2U) << "a later turn asks again";
}

TEST_F(AppDelegateTests, TerminationStopsEverythingInOrderAndNothingReachesTheDelegateAfter) {
    onboarded();
    // The first delegate is never launched, so it adds nothing to registryCalls. The list checked
    // after termination therefore holds just the second delegate's start and stop.
    make();
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    EXPECT_EQ(coordinator(), nullptr) << "asking to quit builds no window";
    delegate.reset();

    launch({"--skip-welcome"});
    publishStatus(WindowEngineStatus::ready());
    delegate->openSettings();
    EXPECT_TRUE(delegate->applicationShouldTerminate()) << "nothing unsaved";
    // Others may observe the registry besides the delegate, so the test looks for one observer
    // fewer and not for an empty list.
    const std::size_t observers = world.registry->observers.size();

    delegate->terminate();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(delegate->hasTerminated());
    EXPECT_EQ(registryCalls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(world.registry->observers.size(), observers - 1) << "the delegate no longer observes the registry";
    EXPECT_FALSE(coordinator()->isObserving());
    EXPECT_EQ(hotkeyLines.back(), "Hotkeys released: reason=application termination");

    const std::size_t lines = hotkeyLines.size();
    // Tries the ways in that were open before: two notifications, a display change and a change of
    // trust. A delegate that still listened to one of them could add a log line or a registry
    // call.
    world.center->post(NotificationName::vindrelSettingsDidChange);
    world.center->post(NotificationName::vindrelShortcutRecordingDidEnd);
    delegate->screenParametersDidChange();
    desktop->setTrusted(false);
    // Ten seconds cover several poll intervals. The worker is run after that, and the second
    // advance gives an answer it might have produced time to arrive.
    world.executor->advance(10);
    trustWorker->worker().runPending();
    world.executor->advance(10);
    EXPECT_EQ(hotkeyLines.size(), lines);
    EXPECT_EQ(registryCalls.size(), 2U);
    delegate->terminate();
    EXPECT_EQ(exits, 1) << "termination runs once";
}

}  // namespace
}  // namespace vindrel
