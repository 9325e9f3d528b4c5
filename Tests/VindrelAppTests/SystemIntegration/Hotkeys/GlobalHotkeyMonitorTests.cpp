/*
 * Checks a hotkey monitor that hears of one key press from two sources, the keyboard event tap and
 * the Carbon registrar, and must hand it to its handler once. Simulated versions of both sources
 * inject presses with chosen times; the monitor merges the reports, queues a delivery, and the
 * handler runs when a test drains the manual executor. Expectations are then read from the
 * recorded handler calls, the delivery history and the captured log. The tap starts on a thread of
 * its own, so a test has to wait for it before sending a press.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/SimulatedKeyboard/SimulatedHotKeyRegistrar.hpp"
#include "Support/SimulatedKeyboard/SimulatedKeyboardEventTap.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"

using namespace vindrel;
using test_support::SimulatedHotKeyRegistrar;
using test_support::SimulatedKeyboardEventTap;
namespace Flags = KeyboardModifierFlags;

namespace {

constexpr auto tabKey = static_cast<std::uint32_t>(VirtualKeyCode::tab);
constexpr auto graveKey = static_cast<std::uint32_t>(VirtualKeyCode::grave);
constexpr auto commandMask = Flags::commandKey;

long countOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// With a start position of 0, rfind can match at the beginning of the line and nowhere else, which
// makes it a prefix test.
long countStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Members are initialised in the order they are declared, so main, tap and timeline have to stay
// above the delivery and router built from them.
struct MonitorFixture : ::testing::Test {
    ScopedLogCapture log;
    ManualExecutor main;
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery = GlobalHotkeyInputDelivery::create(main);
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<SimulatedKeyboardEventTap> tap = SimulatedKeyboardEventTap::create();
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({tap, timeline});
    std::shared_ptr<SimulatedHotKeyRegistrar> registrar = std::make_shared<SimulatedHotKeyRegistrar>();
    std::vector<std::pair<std::uint32_t, GlobalHotkeyEventContext>> handled;

    // The handler stores its monitor's id next to the context, which lets a test with two monitors
    // see which one fired. It captures the fixture by pointer, so it must not run after the test
    // has ended.
    std::shared_ptr<GlobalHotkeyMonitor> makeMonitor(std::uint32_t id = 2, std::uint32_t keyCode = tabKey) {
        GlobalHotkeyMonitorConfiguration configuration{id, keyCode, commandMask, [this, id](const GlobalHotkeyEventContext& context) {
                                                           handled.emplace_back(id, context);
                                                       }};
        return GlobalHotkeyMonitor::create(std::move(configuration), {router, registrar, delivery});
    }
    // Registers and waits until the tap runs.
    std::shared_ptr<GlobalHotkeyMonitor> registered(std::uint32_t id = 2, std::uint32_t keyCode = tabKey) {
        auto monitor = makeMonitor(id, keyCode);
        monitor->registerHotkey();
        // Both conditions matter: tapPress dereferences the live handle without a check, and a
        // handle can exist before the router reports capture as available.
        EXPECT_TRUE(SimulatedKeyboardEventTap::waitUntil([&] { return tap->liveHandle() && router->isCaptureAvailable(); }));
        return monitor;
    }
    // The tap describes a held Command key with Flags::command, whereas registrations and the
    // registrar use the Flags::commandKey mask. An answer of true means the press was swallowed.
    void tapPress(double time, std::uint32_t keyCode = tabKey) {
        EXPECT_EQ(tap->liveHandle()->send({KeyboardTapEventType::keyDown, keyCode, Flags::command, time}), true);
    }
    void carbonPress(double time, std::uint32_t keyCode = tabKey) {
        EXPECT_EQ(registrar->press(keyCode, commandMask, time), HotKeyRegistrar::handled);
    }
};

}  // namespace

TEST_F(MonitorFixture, OnePressReportedByBothPathsReachesTheHandlerOnce) {
    for (bool tapFirst : {true, false}) {
        SCOPED_TRACE(tapFirst ? "tap first" : "Carbon first");
        handled.clear();
        // Both rounds use the same times, so lines left from the first would be counted again in
        // the second.
        log.sink().clear();
        auto monitor = registered();
        const double first = 1000.25;
        const double second = first + 0.001;  // at the edge of the window: still the same press
        if (tapFirst) {
            tapPress(first);
            carbonPress(second);
        } else {
            carbonPress(first);
            tapPress(second);
        }
        main.runUntilIdle();
        ASSERT_EQ(handled.size(), 1u);
        // The first report fixes the time of the press: the handler gets 1000.25 in either order,
        // and the 1000.251 of the later report shows up in the duplicate line alone.
        EXPECT_EQ(handled[0].second.eventTime, first);
        const auto lines = log.sink().messages();
        const std::string firstSource = tapFirst ? "event tap" : "Carbon";
        const std::string secondSource = tapFirst ? "Carbon" : "event tap";
        EXPECT_EQ(countOf(lines, "Received hotkey source=" + firstSource + " keyCode=48 eventTime=1000.250000"), 1);
        EXPECT_EQ(countOf(lines, "Ignored duplicate hotkey source=" + secondSource + " eventTime=1000.251000"), 1);
        EXPECT_EQ(countStartingWith(lines, "Received hotkey"), 1);
        monitor->stop();
    }
}

TEST_F(MonitorFixture, TwoFastPressesAreEachDeliveredOnceAndLateReportsAttachToTheClosest) {
    auto monitor = registered();
    const double firstPress = 1000.0;
    // The presses lie 1.5 ms apart on the same source, more than the one-millisecond window, so
    // they must stay two presses.
    const double secondPress = 1000.0015;
    tapPress(firstPress);
    tapPress(secondPress);
    // This report is 0.9 ms after the first press and 0.6 ms before the second. The next one, at
    // 1000.0001, is 0.1 ms from the first and 1.4 ms from the second, so it can belong to the
    // first alone.
    carbonPress(1000.0009);  // within a millisecond of both: the second is closer
    carbonPress(1000.0001);
    main.runUntilIdle();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].second.eventTime, firstPress);
    EXPECT_EQ(handled[1].second.eventTime, secondPress);

    const auto history = monitor->deliveryHistory();
    ASSERT_EQ(history.size(), 2u);
    // Slot 0 of sourceTimes holds the tap's time and slot 1 Carbon's. The Carbon reports came in
    // reverse order, so matching by arrival would have swapped these two values.
    EXPECT_EQ(history[0].sourceTimes[1], 1000.0001);
    EXPECT_EQ(history[1].sourceTimes[1], 1000.0009);
    // The exact same report again is a repeat, not a press.
    carbonPress(1000.0009);
    main.runUntilIdle();
    EXPECT_EQ(handled.size(), 2u);
}

TEST_F(MonitorFixture, AnInvalidContextIsNeverDelivered) {
    auto monitor = registered();
    // A context from the timeline with just the flag cleared, so nothing but isValid can account
    // for the rejection.
    GlobalHotkeyEventContext context = timeline->context(1000);
    context.isValid = false;
    monitor->dispatchHotkey(context, GlobalHotkeySource::eventTap, std::nullopt);
    monitor->dispatchHotkey(context, GlobalHotkeySource::carbon, std::nullopt);
    main.runUntilIdle();
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(monitor->deliveryHistory().empty());
    EXPECT_EQ(countStartingWith(log.sink().messages(), "Received hotkey"), 0);
}

TEST_F(MonitorFixture, APressQueuedBeforeStopIsNotDeliveredAndANewRegistrationStartsClean) {
    auto monitor = registered();
    // This press is queued but not handled, because main has not run yet when the monitor is
    // stopped.
    tapPress(1000.0);
    monitor->stop();
    EXPECT_FALSE(monitor->routesThroughEventRouter());
    EXPECT_EQ(registrar->handlerCount(), 0u);
    EXPECT_TRUE(registrar->registrations().empty());
    // Registered again before the queued press reaches the main thread.
    monitor->registerHotkey();
    // If the press at 1000.0 were still in the history, later reports would be compared with a
    // registration that has ended.
    EXPECT_TRUE(monitor->deliveryHistory().empty());
    main.runUntilIdle();
    EXPECT_TRUE(handled.empty());
    // The stopped registration's press is gone; a new one comes through.
    carbonPress(1001.0);
    main.runUntilIdle();
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(MonitorFixture, ARegistrarFailureIsLoggedAndTheShortcutWorksThroughTheTap) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string line;
    };
    // The cases fail at different steps, installing the handler and registering the hot key. The
    // second has a handler already in place that must be taken down again, which the handler count
    // of 0 checks.
    const Case cases[] = {
        {"handler", [&] { registrar->failInstalls(-50); },
         "Carbon fallback unavailable keyCode=48 error=Could not install hotkey handler: -50"},
        {"hot key", [&] { registrar->failRegistrations(-9878); },
         "Carbon fallback unavailable keyCode=48 error=Could not register hotkey: -9878"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The registrar is shared by both cases, so the install failure has to be cleared or the
        // second case would stop before it reaches registration.
        registrar->failInstalls(0);
        registrar->failRegistrations(0);
        testCase.script();
        log.sink().clear();
        handled.clear();
        auto monitor = registered();
        EXPECT_TRUE(monitor->routesThroughEventRouter());
        EXPECT_EQ(countOf(log.sink().messages(), testCase.line), 1);
        EXPECT_EQ(registrar->handlerCount(), 0u) << "a failed registration removes the handler it installed";
        tapPress(1000.0);
        main.runUntilIdle();
        EXPECT_EQ(handled.size(), 1u);
        monitor->stop();
    }
}

TEST_F(MonitorFixture, APlatformWithoutRegisteredHotKeysWorksThroughTheTapWithoutAFailureLine) {
    // Built by hand because makeMonitor always passes the simulated registrar, and this test needs
    // the X11 one.
    GlobalHotkeyMonitorConfiguration configuration{2, tabKey, commandMask, [this](const GlobalHotkeyEventContext& context) {
                                                       handled.emplace_back(2, context);
                                                   }};
    const auto monitor = GlobalHotkeyMonitor::create(std::move(configuration),
                                                     {router, std::make_shared<x11::X11HotKeyRegistrar>(), delivery});
    // The second round registers the same monitor again after a stop, so the absence of a failure
    // line is checked for a repeated registration too.
    for (int round = 0; round < 2; ++round) {
        monitor->registerHotkey();
        ASSERT_TRUE(SimulatedKeyboardEventTap::waitUntil([&] { return tap->liveHandle() && router->isCaptureAvailable(); }));
        EXPECT_TRUE(monitor->routesThroughEventRouter());
        tapPress(1000.0 + round);
        main.runUntilIdle();
        EXPECT_EQ(handled.size(), static_cast<std::size_t>(round + 1));
        monitor->stop();
    }
    EXPECT_EQ(countStartingWith(log.sink().messages(), "Carbon fallback unavailable"), 0);
}

TEST_F(MonitorFixture, AForeignIdentifierIsPassedOnToItsOwnMonitor) {
    auto recent = registered(2, tabKey);
    auto currentApplication = registered(3, graveKey);
    const HotKeyIdentifier third{fourCharacterCode("VDRL"), 3};
    // One byte per character with the first one highest: V is 0x56, D 0x44, R 0x52 and L 0x4C.
    EXPECT_EQ(third.signature, 0x5644524Cu);

    // Three ways to decline: an identifier with another monitor's number is left unhandled, an
    // event that arrives with a failure status gets that status back even though its number 2
    // matches, and an expired monitor leaves the event unhandled.
    EXPECT_EQ(GlobalHotkeyMonitor::handleHotKeyEvent(recent, {0, third, 1000}), HotKeyRegistrar::eventNotHandled);
    EXPECT_EQ(GlobalHotkeyMonitor::handleHotKeyEvent(recent, {-1700, {third.signature, 2}, 1000}), -1700);
    EXPECT_EQ(GlobalHotkeyMonitor::handleHotKeyEvent(std::weak_ptr<GlobalHotkeyMonitor>(), {0, third, 1000}),
              HotKeyRegistrar::eventNotHandled);

    // Asked in installation order, the first monitor passes the event on to the second.
    EXPECT_EQ(registrar->deliver({0, third, 1000.0}), HotKeyRegistrar::handled);
    main.runUntilIdle();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].first, 3u);
}

TEST_F(MonitorFixture, TheHistoryKeepsTheSixtyFourNewestPresses) {
    auto monitor = registered();
    // Presses 10 ms apart are too far from each other to be merged. Of the 100, the oldest 100 -
    // 64 = 36 drop out, so press number 36, counting from 0, is now at the front.
    for (int press = 0; press < 100; ++press) tapPress(1000.0 + press * 0.01);
    const auto history = monitor->deliveryHistory();
    ASSERT_EQ(history.size(), 64u);
    EXPECT_EQ(history.front().sourceTimes[0], 1000.0 + 36 * 0.01);
    main.runUntilIdle();
    // The limit applies to the history alone: presses already dropped from it are still queued and
    // reach the handler.
    EXPECT_EQ(handled.size(), 100u);
}

TEST_F(MonitorFixture, TheHandOffIsTimed) {
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(true);
    auto monitor = registered();
    // The press is dated a quarter of a second before the manual clock's present. The clock stands
    // still between dispatch and drain, so the second interval is 0.0 and the total equals the
    // first, 0.25.
    tapPress(main.clock().now() - 0.25);
    main.runUntilIdle();
    // The channel is reached through a static call and outlives this fixture, so the override is
    // removed before the check.
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    EXPECT_EQ(countOf(log.sink().messages(), "event=hotkey-main eventToDispatch=0.25 dispatchToMain=0.0 total=0.25"), 1);
}
