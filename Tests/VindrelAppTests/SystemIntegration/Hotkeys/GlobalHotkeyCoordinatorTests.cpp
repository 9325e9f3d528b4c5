/*
 * Tests the coordinator that turns settings into registered global hotkeys, with fake monitors,
 * switchable conditions and a clock moved by hand. Registering makes monitors through a factory
 * and ties each one's handler to an action, and status() then judges the current conditions
 * afresh. Two timed jobs run on the same executor: recovering the keyboard capture within a budget
 * of attempts, and asking again for shortcuts that another program holds. A test changes a flag or
 * a fake, advances the clock and compares the recorded calls, times and log lines. Registering
 * again with equal input does nothing, so tests call stop(), change the settings or make a new
 * coordinator to get a fresh registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRegistrationError.hpp"

using namespace vindrel;

namespace {

// Stands in for one registered shortcut. Being refused is a state that can be read at any moment
// and not a failure of registerHotkey(), so a test can flip it later to act out another program
// taking or releasing the key.
struct FakeMonitor final : GlobalHotkeyMonitoring {
    GlobalHotkeyMonitorConfiguration configuration;
    int registerCalls = 0;
    int stopCalls = 0;
    bool refused = false;
    std::function<void()> onRegister;

    void registerHotkey() override {
        // Counted before the hook runs, so that an attempt that throws is counted too.
        ++registerCalls;
        if (onRegister) onRegister();
    }
    void stop() override { ++stopCalls; }
    // True between a registration and its stop; a monitor that was made but not registered gives
    // false.
    bool routesThroughEventRouter() const override { return registerCalls > stopCalls; }
    bool isRefusedByAnotherProgram() const override { return refused; }
};

struct CoordinatorFixture : ::testing::Test {
    // Declared first, so it captures before the coordinator exists and is destroyed after it.
    ScopedLogCapture log;
    ManualExecutor main;
    bool hasRegistrations = true;
    bool captureAvailable = true;
    bool secureInput = false;
    bool trusted = true;
    bool recoverAnswer = true;
    // Readings of the manual clock, one for each call, so tests can check the spacing of attempts
    // as well as their number.
    std::vector<double> recoverTimes;
    std::vector<double> retryTimes;
    // What a retry finds: the monitors it frees.
    std::function<void()> onRetry;
    // One entry for each time the coordinator switches the watch for released shortcuts: true for
    // on, false for off.
    std::vector<bool> watching;
    std::vector<std::string> lifecycle;
    // The monitors in the order the factory made them. Shared ownership keeps them readable after
    // the coordinator has let go of them.
    std::vector<std::shared_ptr<FakeMonitor>> made;
    std::function<void(FakeMonitor&)> prepare;
    std::vector<std::string> actions;
    int willReregister = 0;
    // Must stay below the members above: its initialiser already uses main, and the callbacks it
    // hands out refer to the others. The 120 is the budget of recovery attempts.
    std::shared_ptr<GlobalHotkeyCoordinator> coordinator = makeCoordinator(120);

    // The conditions are passed as callbacks that read the fixture's flags at each call, so
    // changing a flag takes effect without a new registration. The callbacks hold a plain pointer
    // to the fixture, so a coordinator made here must not outlive it.
    std::shared_ptr<GlobalHotkeyCoordinator> makeCoordinator(int budget) {
        GlobalKeyboardCaptureControl control;
        control.hasRegistrations = [this] { return hasRegistrations; };
        control.isCaptureAvailable = [this] { return captureAvailable; };
        control.isSecureInputActive = [this] { return secureInput; };
        control.isAccessibilityTrusted = [this] { return trusted; };
        control.recover = [this] {
            recoverTimes.push_back(main.clock().now());
            return recoverAnswer;
        };
        control.retryRefused = [this] {
            retryTimes.push_back(main.clock().now());
            // Runs inside the retry, so a monitor freed here is already free when the coordinator
            // looks at the outcome.
            if (onRetry) onRetry();
        };
        auto factory = [this](GlobalHotkeyMonitorConfiguration configuration) -> std::shared_ptr<GlobalHotkeyMonitoring> {
            auto monitor = std::make_shared<FakeMonitor>();
            monitor->configuration = std::move(configuration);
            // The hook sees the configuration but comes before the registration, so it can still
            // decide whether this monitor will throw or be refused.
            if (prepare) prepare(*monitor);
            made.push_back(monitor);
            return monitor;
        };
        auto coordinatorMade = GlobalHotkeyCoordinator::create(factory, control, budget, main,
                                                    [this](const std::string& line) { lifecycle.push_back(line); });
        coordinatorMade->setRefusalWatch([this](bool on) { watching.push_back(on); });
        return coordinatorMade;
    }
    GlobalHotkeyActions hotkeyActions() {
        GlobalHotkeyActions result;
        result.recent = [this](const GlobalHotkeyEventContext&) { actions.push_back("recent"); };
        result.recentBackward = [this](const GlobalHotkeyEventContext&) { actions.push_back("recent backward"); };
        result.currentApplication = [this](const GlobalHotkeyEventContext&) { actions.push_back("current application"); };
        result.willReregister = [this] { ++willReregister; };
        return result;
    }
    // Registers with whichever coordinator the member holds now, so a test that replaces it goes
    // on using this helper unchanged.
    GlobalHotkeyRuntimeStatus registerWith(const AppSettings& settings = AppSettings{}, bool paused = false,
                                           bool engineReady = true) {
        return coordinator->registerMonitors(settings, paused, engineReady, hotkeyActions());
    }
    // Counts whole lines that match exactly; a line that merely contains the text is not counted.
    long logCount(const std::string& line) {
        const auto lines = log.sink().messages();
        return std::count(lines.begin(), lines.end(), line);
    }
};

}  // namespace

TEST_F(CoordinatorFixture, RegistersTheThreeShortcutsOnceForAnEqualInput) {
    const auto status = registerWith();
    EXPECT_EQ(status, (GlobalHotkeyRuntimeStatus{"Recent Hotkey: Command-Tab", "Current App Hotkey: Command-Backtick"}));
    // Without a desktop's names the log shows the keys as the symbol form does.
    EXPECT_EQ(lifecycle, std::vector<std::string>{"Hotkeys registered: reason=initial configuration; Recent Hotkey: "
                                                  "\u2318Tab; Current App Hotkey: \u2318`"});
    ASSERT_EQ(made.size(), 3u);
    // Id, key code and modifiers in the order of making. The ids run 2, 4, 3, so a position in
    // made does not follow from the id: made[1] is the backward shortcut and made[2] the one for
    // the current application.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> expected[] = {{2, 48, 256}, {4, 48, 768}, {3, 50, 256}};
    for (std::size_t index = 0; index < 3; ++index) {
        const auto& configuration = made[index]->configuration;
        EXPECT_EQ(std::make_tuple(configuration.id, configuration.keyCode, configuration.modifiers), expected[index]);
        EXPECT_EQ(made[index]->registerCalls, 1);
    }
    EXPECT_EQ(willReregister, 1);
    // The recovery does not run inside the registration but later on the executor, so it can be
    // counted only after this.
    main.runUntilIdle();
    EXPECT_EQ(recoverTimes.size(), 1u) << "every registration resets the tap once";

    lifecycle.clear();
    // The same input again returns the same status and leaves the monitors, the log and the
    // willReregister callback alone.
    EXPECT_EQ(registerWith(), status);
    EXPECT_TRUE(lifecycle.empty());
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(willReregister, 1);
    for (const auto& monitor : made) EXPECT_EQ(monitor->stopCalls, 0);

    // Calling a handler directly stands for a press of that shortcut.
    made[0]->configuration.handler({});
    made[1]->configuration.handler({});
    made[2]->configuration.handler({});
    EXPECT_EQ(actions, (std::vector<std::string>{"recent", "recent backward", "current application"}));
}

TEST_F(CoordinatorFixture, AChangeNamesItsReasonsInOrder) {
    registerWith();
    lifecycle.clear();
    // Trust is changed first here, yet the line names the pause first: reasons come in a fixed
    // order, not in the order of the changes.
    trusted = false;
    registerWith(AppSettings{}, true);
    EXPECT_EQ(lifecycle, (std::vector<std::string>{
                             "Hotkeys released: reason=pause, Accessibility trust",
                             "Hotkeys inactive: reason=pause, Accessibility trust; Recent Hotkey: paused; Current App "
                             "Hotkey: paused"}));
    // Each of the three monitors is released exactly once, before the line about the inactive
    // state.
    for (const auto& monitor : made) EXPECT_EQ(monitor->stopCalls, 1);

    lifecycle.clear();
    trusted = true;
    // With trust given back, the pause lifted, the engine not ready, the toggle off and a new
    // binding, five inputs differ at once, and the line has to name them all.
    AppSettings settings;
    settings.keyboardShortcutsEnabled = false;
    settings.switcherHotkeyDescription = "Option-Tab";
    registerWith(settings, false, false);
    // Nothing to release: the paused registration made no monitor.
    EXPECT_EQ(lifecycle, std::vector<std::string>{
                             "Hotkeys inactive: reason=shortcut toggle, pause, window service readiness, Accessibility "
                             "trust, shortcut bindings; Recent Hotkey: disabled in Settings; Current App Hotkey: disabled "
                             "in Settings"});
}

TEST_F(CoordinatorFixture, TheGatesMakeNoMonitor) {
    struct Case {
        const char* name;
        bool enabled;
        bool paused;
        bool engineReady;
        const char* text;
    };
    // The rows also fix which reason wins. The first is disabled, paused and without an engine,
    // and says disabled; the second is paused and without an engine, and says paused; the engine
    // is named only when nothing else stands in the way.
    const Case cases[] = {
        {"disabled", false, true, false, "disabled in Settings"},
        {"paused", true, true, false, "paused"},
        {"engine", true, false, false, "waiting for window service"},
    };
    for (const auto& testCase : cases) {
        // A new coordinator for each row keeps the reason at "initial configuration"; a reused one
        // would name what changed since the row before.
        auto gated = makeCoordinator(3);
        lifecycle.clear();
        AppSettings settings;
        settings.keyboardShortcutsEnabled = testCase.enabled;
        const auto status = gated->registerMonitors(settings, testCase.paused, testCase.engineReady, hotkeyActions());
        const std::string text = testCase.text;
        EXPECT_EQ(status, (GlobalHotkeyRuntimeStatus{"Recent Hotkey: " + text, "Current App Hotkey: " + text})) << testCase.name;
        EXPECT_EQ(lifecycle, std::vector<std::string>{"Hotkeys inactive: reason=initial configuration; Recent Hotkey: " +
                                                      text + "; Current App Hotkey: " + text})
            << testCase.name;
        EXPECT_TRUE(made.empty()) << testCase.name;
    }
    main.runUntilIdle();
    EXPECT_TRUE(recoverTimes.empty());
}

TEST_F(CoordinatorFixture, ADroppedDuplicateShortcutSaysItConflicts) {
    AppSettings settings;
    // The same keys as the recent shortcut in another spelling, so the clash must be found in the
    // parsed keys and not in the text. Whatever its name suggests, this setting feeds the current
    // application shortcut, as the status shows.
    settings.switcherReverseHotkeyDescription = "cmd+tab";
    const auto status = registerWith(settings);
    EXPECT_EQ(status, (GlobalHotkeyRuntimeStatus{"Recent Hotkey: Command-Tab",
                                                 "Current App Hotkey: conflicts with another shortcut"}));
    ASSERT_EQ(made.size(), 2u);
    // The backward shortcut with id 4 moves up to second place, because the one with id 3 was
    // never made.
    EXPECT_EQ(made[1]->configuration.id, 4u);
}

TEST_F(CoordinatorFixture, TheStatusLineSaysWhatKeepsAShortcutFromWorking) {
    registerWith();
    struct Case {
        const char* name;
        bool trusted;
        bool refused;
        bool available;
        bool secure;
        const char* text;
    };
    // Each row also switches on causes of lower rank, so the text shows which one wins: missing
    // trust, then a refused shortcut, then missing capture, then a keyboard grab. The "untrusted"
    // row, for instance, is refused and grabbed as well.
    const Case cases[] = {
        {"all well", true, false, true, false, nullptr},
        {"untrusted", false, true, false, true, "requires Accessibility"},
        {"refused", true, true, false, true, "used by another program"},
        {"no capture", true, false, false, true, "keyboard capture unavailable"},
        {"grab", true, false, true, true, "paused by another program's keyboard grab"},
    };
    for (const auto& testCase : cases) {
        trusted = testCase.trusted;
        // Positions 0 and 2 are the two shortcuts with a status line. The backward one between
        // them has none, so it is left as it is.
        made[0]->refused = testCase.refused;
        made[2]->refused = testCase.refused;
        captureAvailable = testCase.available;
        secureInput = testCase.secure;
        // Asked without registering again: the status must follow the conditions as they are now,
        // not as they were at registration.
        const auto status = coordinator->status();
        if (!testCase.text) {
            EXPECT_EQ(status, (GlobalHotkeyRuntimeStatus{"Recent Hotkey: Command-Tab", "Current App Hotkey: Command-Backtick"}));
            continue;
        }
        const std::string text = testCase.text;
        EXPECT_EQ(status, (GlobalHotkeyRuntimeStatus{"Recent Hotkey: " + text, "Current App Hotkey: " + text})) << testCase.name;
    }
}

// "Hotkeys registered" only for what the server gave us: a combination another program holds says so in the
// line, and the next lines name the window manager and how to free the key there.
TEST_F(CoordinatorFixture, ACombinationAnotherProgramHoldsIsNotCalledRegistered) {
    ShortcutNaming naming;
    naming.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    naming.separator = "+";
    std::string manager = "Xfwm4";
    std::optional<bool> superKeyHeld = false;
    // The callbacks refer to local variables, so later changes to them are seen at the next
    // question, and none may be asked after the test body has ended.
    coordinator->setDesktopAdvice({[&] { return manager; }, naming, [&] { return superKeyHeld; }});
    // In the first case nothing is obtained, so the line says inactive. In the second only the
    // recent shortcut is held, and one shortcut that works is enough for the line to say
    // registered.
    const std::pair<std::vector<std::uint32_t>, std::string> cases[] = {
        {{GlobalHotkeyCoordinator::recentID, GlobalHotkeyCoordinator::recentBackwardID,
          GlobalHotkeyCoordinator::currentApplicationID},
         "Hotkeys inactive: reason=initial configuration; Recent Hotkey: used by another program; Current App Hotkey: "
         "used by another program"},
        {{GlobalHotkeyCoordinator::recentID},
         "Hotkeys registered: reason=initial configuration; Recent Hotkey: used by another program; Current App Hotkey: "
         "Super+`"},
    };
    for (const auto& [refusedIDs, expected] : cases) {
        // Without the stop, the second round would be an equal input and be skipped. It also
        // brings the reason back to "initial configuration". The clearing comes after it, because
        // stopping writes a line of its own.
        coordinator->stop("next case");
        lifecycle.clear();
        log.sink().clear();
        prepare = [&refusedIDs](FakeMonitor& monitor) {
            monitor.refused = std::count(refusedIDs.begin(), refusedIDs.end(), monitor.configuration.id) > 0;
        };
        registerWith();
        ASSERT_EQ(lifecycle.size(), 1u);
        EXPECT_EQ(lifecycle[0], expected);
        EXPECT_EQ(logCount("Window manager: Xfwm4 (Xfce)"), 1);
        // The command on a line of its own, to be copied whole.
        EXPECT_EQ(logCount("Shortcut advice: Super+Tab is kept by Xfwm4 for switching windows; free it with:"), 1);
        EXPECT_EQ(logCount("Shortcut advice command: xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Super>Tab' -r"), 1);
    }
    // The status follows the program that lets the combination go; the facts are what the settings show.
    for (const auto& monitor : made) monitor->refused = false;
    EXPECT_EQ(coordinator->status(), (GlobalHotkeyRuntimeStatus{"Recent Hotkey: Command-Tab", "Current App Hotkey: Command-Backtick"}));
    EXPECT_EQ(coordinator->desktopFacts(), (DesktopShortcutAdvisor::DesktopShortcutFacts{"Xfwm4", false, false, false}));
    // The facts are fetched anew at each call, so the changed answer shows without another
    // registration.
    superKeyHeld = true;
    EXPECT_EQ(coordinator->desktopFacts().superKeyHeldAlone, true);
}

TEST_F(CoordinatorFixture, APressOfAStoppedRegistrationNeverReachesItsAction) {
    registerWith();
    // Copied before the stop, to act as a press that was already on its way when the shortcut was
    // released.
    auto handler = made[0]->configuration.handler;
    coordinator->stop("shortcut recording");
    EXPECT_EQ(lifecycle.back(), "Hotkeys released: reason=shortcut recording");
    // After a stop the status is empty text, not a reason such as "paused".
    EXPECT_EQ(coordinator->status(), GlobalHotkeyRuntimeStatus{});
    handler({});
    EXPECT_TRUE(actions.empty());
    for (const auto& monitor : made) EXPECT_EQ(monitor->stopCalls, 1);
}

TEST_F(CoordinatorFixture, AFailingRecoveryUsesItsBudgetOneSecondApartThenWaitsForTheNextCheck) {
    coordinator = makeCoordinator(3);
    recoverAnswer = false;
    const double start = main.clock().now();
    registerWith();
    main.advance(10);
    // Three attempts at 0, 1 and 2 seconds use up the budget; the remaining eight seconds of the
    // advance show that no fourth follows.
    EXPECT_EQ(recoverTimes, (std::vector<double>{start, start + 1, start + 2}));
    EXPECT_EQ(logCount("Global keyboard capture recovery exhausted its retry budget"), 1);
    // Pending without running means that capture still needs recovering but nobody is trying. The
    // next check has to start it again.
    EXPECT_TRUE(coordinator->isRecoveryPending());
    EXPECT_FALSE(coordinator->isRecoveryRunning());

    // Starts a new run with a new budget. The answer is changed to success before the executor
    // runs, so the first attempt of this run ends it: 3 + 1 = 4 attempts.
    coordinator->ensureKeyboardCapture();
    EXPECT_EQ(logCount("Global keyboard capture unavailable or recovery pending; recovering"), 1);
    recoverAnswer = true;
    main.runUntilIdle();
    EXPECT_EQ(recoverTimes.size(), 4u);
    EXPECT_FALSE(coordinator->isRecoveryPending());
    // Nothing pending and capture available: the check leaves it alone.
    coordinator->ensureKeyboardCapture();
    main.advance(2);
    EXPECT_EQ(recoverTimes.size(), 4u);
}

TEST_F(CoordinatorFixture, StoppingCancelsARecoveryInItsSleep) {
    recoverAnswer = false;
    registerWith();
    // Runs the first attempt, which fails, and leaves the next one waiting for its second to pass.
    main.runUntilIdle();
    coordinator->stop("application termination");
    main.advance(5);
    EXPECT_EQ(recoverTimes.size(), 1u);
    // A cancelled recovery must not be reported as one that ran out of attempts.
    EXPECT_EQ(logCount("Global keyboard capture recovery exhausted its retry budget"), 0);
}

TEST_F(CoordinatorFixture, SecureInputTurningOnAndOffIsLoggedOnceEach) {
    registerWith();
    main.runUntilIdle();
    // The registration has already caused a recovery, so later counts are measured from here.
    const auto recoveries = recoverTimes.size();
    secureInput = true;
    // Missing capture would normally start a recovery. It is set together with the grab to show
    // that the grab holds the recovery back.
    captureAvailable = false;
    coordinator->ensureKeyboardCapture();
    coordinator->ensureKeyboardCapture();
    main.runUntilIdle();
    EXPECT_EQ(logCount(GlobalHotkeyCoordinator::secureInputActiveLine), 1);
    EXPECT_EQ(recoverTimes.size(), recoveries) << "no recovery while another program holds the keyboard";

    secureInput = false;
    // Both checks come before the executor runs, so they share one recovery and the count rises by
    // one, although capture still reads as unavailable.
    coordinator->ensureKeyboardCapture();
    coordinator->ensureKeyboardCapture();
    main.runUntilIdle();
    EXPECT_EQ(logCount(GlobalHotkeyCoordinator::secureInputEndedLine), 1);
    EXPECT_EQ(recoverTimes.size(), recoveries + 1);

    // A manager that keeps the key takes every press of it: the next spells, even across a registration, say
    // nothing more.
    registerWith(AppSettings{}, true);
    registerWith();
    // Each round is one complete spell, on and off. After three of them both counts are still 1,
    // because the pair of lines was already written before the new registration.
    for (int press = 0; press < 3; ++press) {
        secureInput = true;
        coordinator->ensureKeyboardCapture();
        secureInput = false;
        coordinator->ensureKeyboardCapture();
    }
    main.runUntilIdle();
    EXPECT_EQ(logCount(GlobalHotkeyCoordinator::secureInputActiveLine), 1);
    EXPECT_EQ(logCount(GlobalHotkeyCoordinator::secureInputEndedLine), 1);
}

TEST_F(CoordinatorFixture, AMonitorThatCannotRegisterLeavesItsSlotEmpty) {
    for (bool isTrusted : {true, false}) {
        SCOPED_TRACE(isTrusted ? "trusted" : "untrusted");
        trusted = isTrusted;
        // Emptied so that made[0] below is this round's monitor and not the one from the round
        // before.
        made.clear();
        log.sink().clear();
        coordinator = makeCoordinator(3);
        // The failure comes from registering, not from making, so the monitor exists and is
        // recorded. Only id 2 fails; the other two must still get their turn.
        prepare = [](FakeMonitor& monitor) {
            if (monitor.configuration.id == 2)
                monitor.onRegister = [] { throw GlobalHotkeyRegistrationError::registrationFailed(-9878); };
        };
        const auto status = registerWith();
        prepare = nullptr;
        // Missing trust outranks the failed registration in the status, while the log line below
        // names the failure in both rounds.
        EXPECT_EQ(status.recent, isTrusted ? "Recent Hotkey: unavailable" : "Recent Hotkey: requires Accessibility");
        EXPECT_EQ(status.currentApplication,
                  isTrusted ? "Current App Hotkey: Command-Backtick" : "Current App Hotkey: requires Accessibility");
        EXPECT_EQ(logCount("Could not register hotkey id=2 \u2318Tab error=Could not register hotkey: -9878"), 1);
        // A monitor whose registration threw is still stopped once, so nothing it had begun stays
        // behind.
        EXPECT_EQ(made[0]->stopCalls, 1);
    }
}

// A shortcut another program holds is asked for again every 12 s, and 0.25 s after a sign that the holder may have
// let go (a burst of signs asks once); never more than 10 times in any minute. Once it is taken, the registration
// line says so, and the tries and the watch end.
TEST_F(CoordinatorFixture, AHeldShortcutIsAskedForAgainWithinTheBudgetUntilItIsTaken) {
    // Only the recent shortcut is held, which is enough to start both the watch and the periodic
    // tries.
    prepare = [](FakeMonitor& monitor) { monitor.refused = monitor.configuration.id == GlobalHotkeyCoordinator::recentID; };
    const double start = main.clock().now();
    // Seconds since the registration.
    const auto since = [&] {
        std::vector<double> result;
        for (const double at : retryTimes) result.push_back(at - start);
        return result;
    };
    registerWith();
    EXPECT_EQ(watching, std::vector<bool>{true});
    main.advance(36);
    EXPECT_EQ(since(), (std::vector<double>{12, 24, 36}));

    for (int sign = 0; sign < 5; ++sign) coordinator->keyGrabsMayHaveChanged("the display's key grabs changed");
    // The delay after a sign: the tries at 12, 24 and 36 are followed by one at 36 + 0.25 = 36.25,
    // however many signs came.
    main.advance(0.25);
    EXPECT_EQ(retryTimes.size(), 4u) << "a burst of signs asks once";
    EXPECT_DOUBLE_EQ(since().back(), 36.25);

    // Signs without end: 10 tries in the minute from the first, then the next once the first has left it.
    for (int second = 0; second < 30; ++second) {
        // Four tries are spent by now, at 12, 24, 36 and 36.25, so six more reach the limit of
        // ten. The later signs of these 30 seconds must wait.
        coordinator->keyGrabsMayHaveChanged("the display's key grabs changed");
        main.advance(1);
    }
    // Counts the tries in the minute up to end, leaving out one exactly 60 seconds old. At 72 the
    // try made at 12 has dropped out and the one at 72 counts, so the number stays at ten.
    const auto inWindow = [&](double end) {
        const auto times = since();
        return std::count_if(times.begin(), times.end(), [&](double at) { return at > end - 60 && at <= end; });
    };
    EXPECT_EQ(retryTimes.size(), 10u);
    // Moves the clock to exactly 72 seconds after the start: it stands at 36.25 + 30 = 66.25, so
    // 5.75 are left.
    main.advance(72 - (main.clock().now() - start));
    // Slides the minute along in quarter seconds, the same step as the delay after a sign, so the
    // limit is checked for every such minute and not just the last.
    for (double end = 60; end <= main.clock().now() - start; end += 0.25) EXPECT_LE(inWindow(end), 10) << "minute ending " << end;
    EXPECT_EQ(retryTimes.size(), 11u);
    EXPECT_DOUBLE_EQ(since().back(), 72);

    // The holder lets go; the next try takes it.
    onRetry = [&] { made[0]->refused = false; };
    lifecycle.clear();
    // Long enough for the next try to come round whatever the budget still holds back. No sign is
    // given, so the reason in the line has to be the periodic try.
    main.advance(60);
    ASSERT_EQ(lifecycle.size(), 1u);
    EXPECT_TRUE(lifecycle[0].starts_with("Hotkeys registered: reason=another program let go of a shortcut (periodic try); "
                                         "Recent Hotkey: "))
        << lifecycle[0];
    EXPECT_EQ(watching, (std::vector<bool>{true, false}));
    const auto tries = retryTimes.size();
    main.advance(120);
    EXPECT_EQ(retryTimes.size(), tries) << "nothing is asked for once nothing is held";
}

// The holder lets go and another update of the keyboard's grabs takes the shortcut before a try of ours does (before
// the sign of it arrives, or between the sign and the try): the registration line is said all the same, once.
TEST_F(CoordinatorFixture, AHeldShortcutTakenByAnotherGrabUpdateIsSaidAsTaken) {
    for (const bool beforeTheSign : {true, false}) {
        SCOPED_TRACE(beforeTheSign ? "taken before the sign" : "taken between the sign and the try");
        // The fixture is used for both rounds, so the records are emptied before each; otherwise
        // the exact lists below would include the earlier round.
        made.clear();
        watching.clear();
        prepare = [](FakeMonitor& monitor) { monitor.refused = monitor.configuration.id == GlobalHotkeyCoordinator::recentID; };
        registerWith();
        ASSERT_EQ(watching, std::vector<bool>{true});
        lifecycle.clear();
        if (beforeTheSign) made[0]->refused = false;
        coordinator->keyGrabsMayHaveChanged("another program's key grabs changed");
        // In the first round this repeats what was done before the sign. In the second it is the
        // moment the shortcut becomes free, after the sign and before the try 0.25 seconds later.
        made[0]->refused = false;
        main.advance(0.25);
        ASSERT_EQ(lifecycle.size(), 1u);
        EXPECT_TRUE(lifecycle[0].starts_with("Hotkeys registered: reason=another program let go of a shortcut (another "
                                             "program's key grabs changed); Recent Hotkey: "))
            << lifecycle[0];
        EXPECT_EQ(watching, (std::vector<bool>{true, false}));
        // Time for five periodic tries, had they gone on; the line must not be written a second
        // time.
        main.advance(60);
        EXPECT_EQ(lifecycle.size(), 1u);
        // Needed so that the next round, with equal settings, registers again instead of being
        // skipped.
        coordinator->stop("next case");
    }
}

// Nothing held, nothing asked for; a stop ends the tries and the watch; a manager that restarts is a sign of change.
TEST_F(CoordinatorFixture, TriesRunOnlyWhileAShortcutIsHeldAndAManagerRestartIsASignOfChange) {
    const double start = main.clock().now();
    registerWith();
    // A sign of change with nothing held must neither cause a try nor start the watch.
    coordinator->keyGrabsMayHaveChanged("the display's key grabs changed");
    main.advance(60);
    EXPECT_TRUE(retryTimes.empty());
    EXPECT_TRUE(watching.empty());

    // Affects just the monitors made from now on, which is why the settings are changed below: an
    // equal registration would keep the old, unrefused ones.
    prepare = [](FakeMonitor& monitor) { monitor.refused = true; };
    AppSettings changed;
    changed.switcherHotkeyDescription = "Option-Tab";
    registerWith(changed);
    std::string manager = "Fluxbox";
    ShortcutNaming naming;
    coordinator->setDesktopAdvice({[&] { return manager; }, naming, [] { return std::optional<bool>(false); }});
    // This check takes note of the manager's name; the next one finds it changed and treats that
    // as a sign. One check alone would have nothing to compare with.
    coordinator->ensureKeyboardCapture();
    manager = "";
    coordinator->ensureKeyboardCapture();
    main.advance(0.25);
    ASSERT_EQ(retryTimes.size(), 1u);
    // The registration took place at 60 seconds and its first periodic try would be due at 72, so
    // a try at 60.25 can come only from the sign.
    EXPECT_DOUBLE_EQ(retryTimes[0] - start, 60.25) << "the manager went away";
    coordinator->stop("shortcut recording");
    EXPECT_EQ(watching, (std::vector<bool>{true, false}));
    // Five periods pass without a try, so the stop has ended the timer as well as the watch.
    main.advance(60);
    EXPECT_EQ(retryTimes.size(), 1u);
}
