/*
 * Plays whole holds of the shortcut against the real coordinator and panel controller, with
 * simulated screens and a manual clock. A press goes straight to the coordinator, while modifier
 * changes and typed keys enter through the keyboard router. Advancing the clock then decides
 * whether the panel appears, and activations are collected by title from the registry's calls. The
 * last test stands apart and checks how mouse presses on a Qt window are reported.
 */
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "Support/HoldReleaseWatch.hpp"
#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel {
namespace {

using qt_test_support::numberedWindows;
using qt_test_support::SwitcherControllerHarness;
using test_support::SimulatedScreens;
namespace Flags = KeyboardModifierFlags;

// The hold over the real switcher panel, offscreen: the router has no tap (the test plays it), the hand-off
// and the release watch are the real ones, all on the harness's manual clock.
struct HoldOverPanelTests : ::testing::Test {
    HoldOverPanelTests() {
        const auto windows = numberedWindows(3);
        world.publish(windows);
        // The first window has the focus: a step forward reaches the second.
        world.registry->focusedWindow = windows.front().identity;
        RunningApplicationInfo front;
        front.processIdentifier = windows.front().identity.processIdentifier;
        world.workspace->frontmost = front;
        world.registry->preparations = {WindowSwitcherPreparationResult{Uuid::random(),
                                                                        WindowSwitcherPreparationOutcome::verifiedSource}};
        // Other registry calls pass through here too, so only "activate" calls that carry a
        // request are recorded.
        world.registry->onCall = [this](const std::string& call, const auto& request) {
            if (call == "activate" && request) activated.push_back(request->item().title);
        };
        screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true)});
        WindowSwitcherPanelController::Dependencies dependencies;
        dependencies.viewController = world.makeDependencies();
        dependencies.screens = screens;
        dependencies.coordinates = [] { return ScreenCoordinates(QRectF(0, 0, 1440, 900)); };
        // Reads the fixture's field at the time of the call, so the helpers set heldFlags before
        // they route the matching event.
        dependencies.sessionModifierFlags = [this] { return heldFlags; };
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        panel = std::shared_ptr<WindowSwitcherPanelController>(
            new WindowSwitcherPanelController(world.settings, world.registry, [] {}, [] {}, std::move(dependencies)));

        // The first press() sends no flagsChanged event, so the timeline is told here that Command
        // is already down, matching the initial heldFlags.
        timeline->resetPreviousFlags(Flags::command);
        RecentHoldSwitchCoordinator::Dependencies hold;
        hold.settingsRepository = world.settings;
        hold.router = router;
        hold.delivery = delivery;
        // Shares the executor and the delivery with the coordinator, so releases are noticed on
        // the same manual clock that runTo advances.
        hold.makeReleaseMonitor = test_support::releaseWatchWithoutTap(*world.executor, delivery);
        coordinator = RecentHoldSwitchCoordinator::make(*world.executor, std::move(hold));
    }
    ~HoldOverPanelTests() override {
        // The coordinator is stopped and dropped before the panel it drives. The final settle runs
        // while the harness and the members captured by the callbacks still exist.
        coordinator->stop(false);
        coordinator.reset();
        panel.reset();
        world.settle();
    }

    TimeInterval now() const { return world.executor->clock().now(); }
    void press() {
        coordinator->beginOrAdvance(panel, 1, RecentPanelScope::allWindows(1), timeline->context(now()), 1);
    }
    // Super down again, then the shortcut.
    void holdAndPress() {
        heldFlags = Flags::command;
        // The router has to see the modifier go down before the press, because the preceding
        // release() left it up.
        router->handle({KeyboardTapEventType::flagsChanged, 0, heldFlags, now()});
        press();
    }
    void release() {
        heldFlags = 0;
        router->handle({KeyboardTapEventType::flagsChanged, 0, 0, now()});
        world.settle();
    }
    bool key(std::uint32_t keyCode) {
        // The result tells whether the router kept the key from the focused application. Work the
        // key caused is settled before returning, so a test can look at the panel straight away.
        const bool swallowed = router->handle({KeyboardTapEventType::keyDown, keyCode, heldFlags, now()});
        world.settle();
        return swallowed;
    }
    // Runs the clock on to `seconds` after the first press, settling the workers on the way.
    void runTo(TimeInterval seconds) {
        // The target is counted from start, not from the current time: runTo(0.1) followed by
        // runTo(0.13) advances only 0.03 s more. Steps are at most 5 ms, so timers and worker
        // results interleave as they come due. The 1e-9 margin keeps floating-point rounding from
        // adding a tiny extra step at the end.
        while (now() < start + seconds - 1e-9) {
            world.executor->advance(std::min(0.005, start + seconds - now()));
            world.settle();
        }
    }
    std::string fieldText() const {
        return panel->switcherViewController().contentView().searchField().text().toStdString();
    }

    // Declared first because start, screens and delivery are initialized from its executor, and
    // members are initialized in declaration order. For the same reason timeline comes before
    // router.
    SwitcherControllerHarness world{false};
    const TimeInterval start = world.executor->clock().now();
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*world.executor);
    std::uint64_t heldFlags = Flags::command;
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery = GlobalHotkeyInputDelivery::create(*world.executor);
    std::vector<std::string> activated;
    std::shared_ptr<WindowSwitcherPanelController> panel;
    std::shared_ptr<RecentHoldSwitchCoordinator> coordinator;
};

TEST_F(HoldOverPanelTests, AQuickTapSwitchesWithoutEverShowingThePanel) {
    press();
    // Still within the delay before the panel shows, which the next test places between 0.1 and
    // 0.13 s.
    runTo(0.08);
    EXPECT_FALSE(panel->isPanelVisible());
    release();
    runTo(0.5);
    EXPECT_FALSE(panel->isPanelVisible());
    EXPECT_EQ(activated, std::vector<std::string>{"Window 2"});
}

TEST_F(HoldOverPanelTests, ALongerHoldShowsThePanelAndTheReleaseActivatesItsSelection) {
    press();
    runTo(0.1);
    EXPECT_FALSE(panel->isPanelVisible());
    runTo(0.13);
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_EQ(panel->window().windowTitle(), QStringLiteral("Vindrel Recent Windows"));
    // The press already selected Window 2, one step from the focused Window 1; the arrow moves on
    // to Window 3, which the release then activates.
    EXPECT_TRUE(key(RecentHoldSwitchCoordinator::downArrowKeyCode));
    release();
    runTo(0.5);
    EXPECT_EQ(activated, std::vector<std::string>{"Window 3"});
}

TEST_F(HoldOverPanelTests, TypingDuringAShownHoldOpensTheSearchWithTheTypedText) {
    press();
    runTo(0.2);
    ASSERT_TRUE(panel->isPanelVisible());
    EXPECT_TRUE(key(0));  // a
    EXPECT_TRUE(panel->searchOwnsKeyboard());
    // The hold is over for the coordinator although the modifier is still down, so the later
    // release has no selection to activate.
    EXPECT_EQ(coordinator->phase(), RecentHoldSwitchCoordinator::Phase::idle);
    // The window manager has not handed the panel the keyboard yet: the keys still come through the capture.
    EXPECT_TRUE(key(11));  // b
    EXPECT_EQ(fieldText(), "ab");
    // Announces that the panel now has the keyboard. From here the router lets keys through, and
    // since this test sends no Qt key event, the field stays at "ab".
    coordinator->panelInputFocusDidChange(true);
    EXPECT_FALSE(key(8)) << "the focused panel takes its keys itself";
    EXPECT_EQ(fieldText(), "ab");
    release();
    EXPECT_TRUE(panel->isPanelVisible()) << "the search outlives the hold";
    EXPECT_TRUE(activated.empty());
}

TEST_F(HoldOverPanelTests, AnEmptyHoldEndsItsSessionSoTheNextTapFollowsTheNewOrder) {
    // A shown empty hold, then a hidden one: the second closes a window closed before and never shown since.
    world.publish({});
    press();
    runTo(0.2);
    ASSERT_TRUE(panel->isPanelVisible());
    release();
    EXPECT_FALSE(panel->isPanelVisible());
    runTo(0.3);
    holdAndPress();
    // Only 0.03 s after the second press, so this hold ends before its panel would show.
    runTo(0.33);
    release();
    runTo(0.5);
    // Checked after both the shown and the hidden hold; a session left open would carry its old
    // window order into the next tap.
    EXPECT_EQ(world.registry->openSessions, 0) << "every hold ended its session";
    EXPECT_TRUE(activated.empty());

    // The windows come back in another order: Window 2 in front, Window 3 before it.
    auto windows = numberedWindows(3);
    // The higher number is the more recent focus, giving the order Window 2, Window 3, Window 1.
    // One step from the focused Window 2 reaches Window 3; the order from before would have led
    // elsewhere.
    windows[1].focusSequence = 20002;
    windows[2].focusSequence = 20001;
    windows[0].focusSequence = 20000;
    world.publish(windows);
    world.registry->focusedWindow = windows[1].identity;
    RunningApplicationInfo front;
    front.processIdentifier = windows[1].identity.processIdentifier;
    world.workspace->frontmost = front;
    runTo(0.6);
    holdAndPress();
    runTo(0.63);
    release();
    runTo(1);
    EXPECT_EQ(activated, std::vector<std::string>{"Window 3"});
}

TEST_F(HoldOverPanelTests, TypingRightAfterThePressOpensTheSearchWithEveryKey) {
    press();
    runTo(0.015);
    // Typed 15 ms into the hold, while the panel is still hidden. The key has to be swallowed and
    // kept, or the search would open without its first letter.
    EXPECT_TRUE(key(11));  // b
    runTo(0.03);
    EXPECT_TRUE(key(14));  // e
    // Visible at 0.03 s, well before the usual delay: typing brings the panel up by itself.
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_TRUE(panel->searchOwnsKeyboard());
    EXPECT_EQ(fieldText(), "be");
    release();
    runTo(0.5);
    EXPECT_TRUE(panel->isPanelVisible()) << "the search outlives the hold";
    EXPECT_TRUE(activated.empty());
}

TEST(RecentHoldPreparationInputMonitorQtTests, MousePressesOnOurWindowsArriveOnceInUptime) {
    QWidget window;
    window.resize(100, 100);
    // Showing the widget creates the native window that windowHandle() returns; before that it is
    // null.
    window.show();
    std::vector<TimeInterval> presses;
    // The converter turns the event's millisecond timestamp into seconds, so the press stamped
    // 2500 below is reported as 2.5.
    const auto watch = RecentHoldPreparationInputMonitor::qtMouseDowns(
        [](std::uint32_t serverTime) { return serverTime / 1000.0; });
    auto stop = watch([&](TimeInterval at) { presses.push_back(at); });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setTimestamp(2500);
    // Qt passes a mouse event sent to a widget's window on to the widget, so one press can be seen
    // twice on its way. The single entry expected at the end shows that it is reported once.
    QApplication::sendEvent(window.windowHandle(), &press);
    QMouseEvent wheelLike(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &wheelLike);
    stop();
    // The same press again after stop(): a second 2.5 in the list would mean that the watch was
    // still installed.
    QApplication::sendEvent(window.windowHandle(), &press);
    EXPECT_EQ(presses, std::vector<TimeInterval>{2.5});
}

}  // namespace
}  // namespace vindrel
