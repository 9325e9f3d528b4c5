/*
 * Runs the switcher panel on a live X11 display with a window manager and checks who has the
 * keyboard, where the panel stacks and when it hides. The fixture joins simulated parts (window
 * list, screens, executor clock) to live ones (server, injected keys, a separate client process).
 * A test calls the panel or taps keys, then polls the server and the panel until both agree. Input
 * focus, the active window and the keyboard grab are separate states here and change at different
 * moments. Work queued on the world's executor moves when a test settles or advances it, whereas
 * server and Qt events need real waiting.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {



class SwitcherPanelX11Tests : public QtX11ClientTest {
protected:
    void SetUp() override {
        QtX11ClientTest::SetUp();
        // A return in the base SetUp ends only that function, so its outcome is tested again here.
        // After a skip or fatal failure x and client are still null, and the lines below use x.
        if (IsSkipped() || HasFatalFailure()) return;
        tap = x11::X11KeyboardEventTap::create(display());
        keyboard = std::make_unique<X11TestKeyboard>(display());
        super = keyboard->keyCode(X11TestKeyboard::superLeft);
        space = keyboard->keyCode(X11TestKeyboard::space);
        world.publish(qt_test_support::numberedWindows(6));
        const QRect geometry = QGuiApplication::primaryScreen()->geometry();
        // The one simulated screen has the size of Qt's primary screen and starts at 0,0. The
        // panel computes its frame from this screen, and the tests compare the result with what
        // the server and Qt report, so the two sizes must match.
        screens->setScreens({SimulatedScreens::screen(
            {0, 0, static_cast<double>(geometry.width()), static_cast<double>(geometry.height())}, 1, true)});
        WindowSwitcherPanelController::Dependencies dependencies;
        dependencies.viewController = world.makeDependencies();
        dependencies.screens = screens;
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        // Keys are read by position through the server's own key table, as the application does.
        dependencies.viewController.keyCodeLookup = [table = x11::X11KeyCodeTable::read(x->connection())](
                                                        std::uint32_t code) { return table.virtualKeyCode(code); };
        // The held modifiers as the keyboard layer reads them from the server.
        dependencies.sessionModifierFlags = [tap = tap] { return tap->sessionModifierFlags(); };
        // The panel takes the keyboard the way every own window does: through the window manager.
        system = x11::makeX11SystemInterfaces(display(), *world.executor);
        // The member system keeps its own hold on these interfaces. TearDown can therefore drop
        // the panel first and the interfaces afterwards.
        dependencies.ownApplication = system.ownApplication;
        panel = std::make_unique<WindowSwitcherPanelController>(world.settings, world.registry, [] {}, [] {},
                                                                std::move(dependencies));
        // Comes after the panel is built because registration needs its native window id. The cast
        // gives null for another kind of own application, and then nothing is registered.
        if (auto* own = dynamic_cast<x11::X11OwnApplication*>(system.ownApplication.get())) own->registerWindow(panelWindow());
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp skipped or failed, so keyboard may be null. Both
        // keys are released because a failed ASSERT leaves a test at once, and a key still down on
        // the server would change what later tests type.
        if (keyboard)
            for (xcb_keycode_t held : {super, space}) keyboard->release(held);
        // The shortcut goes before the panel because its action calls the panel. Settling
        // afterwards runs what the panel's end left on the world's executor, while the system
        // interfaces and the client still exist.
        shortcuts.reset();
        panel.reset();
        world.settle();
        system = {};
        client.reset();
    }

    // Requests that act for the user carry the keyboard layer's last key time, as in the application; that
    // time is older than anything Qt saw only when the key went to another client's grab.
    void useKeyTimeForActivation() {
        auto* loader = dynamic_cast<x11::X11WindowServerLoader*>(system.windowServerLoader.get());
        ASSERT_NE(loader, nullptr);
        // The closure holds its own shared pointer to the tap, so the desktop can ask for the time
        // for as long as it keeps the source.
        loader->desktop()->setUserTimeSource([tap = tap] { return tap->lastKeyServerTime(); });
    }

    // For a widget not yet shown, winId() makes Qt create the native window, so the id can be used
    // before the first show.
    xcb_window_t panelWindow() const { return static_cast<xcb_window_t>(panel->window().winId()); }
    // A small client window in the top left corner that holds the input focus.
    xcb_window_t focusedClient(const std::string& name) { return QtX11ClientTest::focusedClient(name, "200x150+40+40"); }
    void switchDesktop(std::uint32_t desktop) { ASSERT_TRUE(qt_x11_test_support::switchDesktop(*x, desktop)); }
    void saveScreen(const char* name) { saveScreenshot(name); }

    // The global shortcut the way the application registers it: a router over the X11 keyboard tap, whose
    // own connection grabs the key, and the hand-off to this (Qt's) thread.
    struct Shortcuts {
        QtMainExecutor main;
        std::shared_ptr<GlobalKeyboardEventRouter> router;
        std::shared_ptr<GlobalHotkeyInputDelivery> delivery;
        std::shared_ptr<GlobalHotkeyMonitor> monitor;
        // The monitor was made with the router and goes before it. The remaining members are then
        // destroyed in reverse order of declaration, so delivery goes before main, from which it
        // was made; keep main declared first.
        ~Shortcuts() {
            monitor.reset();
            router.reset();
        }
    };
    // Builds the chain that leads from a grabbed key to the action: tap, router, monitor,
    // delivery, Qt's thread. A second call destroys the earlier chain at the assignment, before
    // the new router is created.
    void registerShortcut(std::int64_t keyCode, std::uint32_t modifiers, std::function<void()> action) {
        shortcuts = std::make_unique<Shortcuts>();
        shortcuts->router = GlobalKeyboardEventRouter::create({tap, std::make_shared<ModifierReleaseTimeline>()});
        shortcuts->delivery = GlobalHotkeyInputDelivery::create(shortcuts->main);
        shortcuts->monitor = GlobalHotkeyMonitor::create(
            {3, static_cast<std::uint32_t>(keyCode), modifiers,
             [action = std::move(action)](const GlobalHotkeyEventContext&) { action(); }},
            {shortcuts->router, std::make_shared<x11::X11HotKeyRegistrar>(), shortcuts->delivery});
        shortcuts->monitor->registerHotkey();
        // Capture does not start within the call above, so this waits for it. A key pressed by the
        // test before then could be missed.
        ASSERT_TRUE(waitUntil(*x, [&] { return shortcuts->router->isCaptureAvailable(); }));
    }
    SearchCommandField& field() const { return panel->switcherViewController().contentView().searchField(); }
    // The panel's tries to take the keyboard run on the test's clock: it moves on only once the window manager
    // has shown the panel, so the tries are not used up while it is still being mapped.
    bool heldOnceShown() {
        return waitUntil(*x, [&] {
            // Ten polls with the panel viewable move the clock by 0.1 in all, and polls before
            // that leave it where it was. If the grab never comes, the wait runs out and the
            // function returns false.
            if (isViewable(x->connection(), panelWindow())) world.executor->advance(0.01);
            return panel->holdsKeyboardGrab();
        });
    }
    // Needs three views to agree: the server's input focus, the window manager's active window and
    // the panel's own record. They do not change together, so tests wait on it before checking it
    // at once. The grab is not part of it; holdsKeyboardGrab answers that.
    bool panelHasTheKeyboard() {
        return inputFocus(x->connection()) == panelWindow() && activeWindow() == panelWindow() &&
               panel->panelHoldsInputFocus();
    }

    qt_test_support::SwitcherControllerHarness world{false};
    // One tap serves the panel's modifier reading, the router and the activation time, so all
    // three work from the same key state.
    std::shared_ptr<x11::X11KeyboardEventTap> tap;
    std::unique_ptr<X11TestKeyboard> keyboard;
    xcb_keycode_t super = 0, space = 0;
    std::unique_ptr<Shortcuts> shortcuts;
    // This initialiser reads world.executor, and members are initialised in order of declaration,
    // so world must stay above it.
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*world.executor);
    SystemInterfaces system;
    std::unique_ptr<WindowSwitcherPanelController> panel;
};

TEST_F(SwitcherPanelX11Tests, AHoldStacksAboveARaisedClientAndLeavesTheFocusWhereItWas) {
    const xcb_window_t target = focusedClient("editor");

    panel->prepareRecentHold(RecentPanelScope::allWindows(std::nullopt));
    panel->presentPreparedRecentHold();
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    roundTrip(x->connection());
    // The checks below include things that must not happen, such as a focus change, and those
    // cannot be polled for. The round trip lets the server catch up, and this wait lets Qt handle
    // late events before the state is read.
    QTest::qWait(100);

    const std::vector<xcb_window_t> order = stackingOrder(x->connection(), x->root());
    // A window manager may put a client window inside a frame of its own, so the top-level
    // ancestors are compared. The order runs from bottom to top, and a panel missing from it gets
    // -1 and fails the check.
    EXPECT_GT(stackIndex(order, topLevelOf(x->connection(), panelWindow())),
              stackIndex(order, topLevelOf(x->connection(), target)));
    EXPECT_EQ(inputFocus(x->connection()), target);
    EXPECT_EQ(activeWindow(), target);
    EXPECT_FALSE(panel->panelHoldsInputFocus());
    // The computed frame is the one the window manager left.
    const WindowFrame frame = panel->windowFrame();
    EXPECT_NEAR(frame.width, panel->window().geometry().width(), 0.5);
    // Compares centres: on a screen 1280 wide, a panel 600 wide at x 340 has its centre at 340 +
    // 300 = 640, which is 1280 / 2. The tolerance of 2 allows for rounding to whole pixels.
    EXPECT_NEAR(frame.x + frame.width / 2, QGuiApplication::primaryScreen()->geometry().width() / 2.0, 2);
    saveScreen("recent-hold");

    panel->hidePanel();
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

TEST_F(SwitcherPanelX11Tests, SearchTakesTheKeyboardAndEscapeGivesItBack) {
    const xcb_window_t previous = focusedClient("editor");

    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == panelWindow(); }));
    // The server changes the focus first and the panel learns of it later through Qt's events, so
    // its own record needs a second wait before typing starts.
    EXPECT_TRUE(waitUntil(*x, [&] { return panel->panelHoldsInputFocus(); }));
    keyboard->tap(keyboard->keyCode('w'));
    keyboard->tap(keyboard->keyCode('i'));
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("wi"); }));

    keyboard->tap(keyboard->keyCode(X11TestKeyboard::escape));
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
    EXPECT_FALSE(panel->searchOwnsKeyboard());
    // The window manager gives the focus back; nothing restores it by hand.
    EXPECT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == previous; }));
}

// The search holds the keyboard, yet another program's mute key reaches that program; a letter stays the search's
// even with Super held where another program grabbed Super with it.
TEST_F(SwitcherPanelX11Tests, AnotherProgramsMuteKeyReachesItWhileTheSearchHoldsTheKeyboard) {
    focusedClient("editor");
    X11TestConnection other(display());
    const xcb_keycode_t mute = keyboard->keyCode(0x1008ff12);
    const xcb_keycode_t letterD = keyboard->keyCode('d');
    // In a key grab, code 0 stands for any key. The test stops here if the lookup gave 0, since
    // the grab below would then take the whole keyboard.
    ASSERT_NE(mute, 0);
    ASSERT_TRUE(other.grabKey(mute, XCB_MOD_MASK_ANY));
    // Grabbed with Super alone, unlike the mute key, which is grabbed under any modifiers. The
    // plain letter is therefore not claimed by the other connection, but the chord further down
    // matches this grab.
    ASSERT_TRUE(other.grabKey(letterD, XCB_MOD_MASK_4));
    std::vector<std::string> otherKeys;
    // Taking the records empties the connection's list, so they are gathered in otherKeys and
    // counted from the start of the test. Asking about one key therefore does not lose presses of
    // the other.
    const auto otherPresses = [&](xcb_keycode_t code) {
        for (auto& record : other.takeKeyRecords()) otherKeys.push_back(std::move(record));
        return std::count(otherKeys.begin(), otherKeys.end(), X11TestClient::pressRecord(code));
    };

    panel->showSearch();
    ASSERT_TRUE(heldOnceShown());
    keyboard->tap(keyboard->keyCode('w'));
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("w"); }));
    keyboard->tap(mute);
    EXPECT_TRUE(waitUntil(*x, [&] { return otherPresses(mute) == 1; }));
    keyboard->chord({super, letterD});
    // This letter closes the sequence: once the field reads "wi", the chord before it has been
    // dealt with, so the zero count for it below is not just early. The text also shows that the
    // chord typed nothing.
    keyboard->tap(keyboard->keyCode('i'));
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("wi"); }));
    EXPECT_TRUE(panel->holdsKeyboardGrab());
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_EQ(otherPresses(letterD), 0);
    EXPECT_EQ(otherPresses(mute), 1);
    panel->hidePanel();
}

TEST_F(SwitcherPanelX11Tests, ASearchShortcutGrabbedByAnotherConnectionHandsTheKeyboardToTheField) {
    const xcb_window_t previous = focusedClient("editor");
    useKeyTimeForActivation();
    registerShortcut(VirtualKeyCode::space, KeyboardModifierFlags::commandKey, [this] { panel->showSearch(); });

    // The panel comes up while the shortcut's key is still down, so its grab is still active.
    keyboard->press(super);
    // The order matters: a key grab is matched against the modifiers already down when the key is
    // pressed, so Super has to come first.
    keyboard->press(space);
    ASSERT_TRUE(waitUntil(*x, [&] { return panel->isPanelVisible(); }));
    // Checked before the keys are released, which is the hard moment: the connection that grabbed
    // the shortcut still has the keyboard while the panel asks for the focus.
    EXPECT_TRUE(waitUntil(*x, [&] { return panelHasTheKeyboard(); }));
    keyboard->release(space);
    keyboard->release(super);

    keyboard->tap(keyboard->keyCode('w'));
    keyboard->tap(keyboard->keyCode('i'));
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("wi"); }));
    EXPECT_TRUE(panelHasTheKeyboard());
    EXPECT_TRUE(panel->isPanelVisible());

    keyboard->tap(keyboard->keyCode(X11TestKeyboard::escape));
    EXPECT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == previous; }));
}

TEST_F(SwitcherPanelX11Tests, TypingDuringAHoldTurnsItIntoASearchThatTakesTheKeyboard) {
    const xcb_window_t previous = focusedClient("editor");
    // The hold: the modifier is down while the panel shows without the keyboard.
    keyboard->press(super);
    // The panel reads held modifiers through this tap. Without the wait the hold could start while
    // the tap still reports Super as up.
    ASSERT_TRUE(waitUntil(*x, [&] { return (tap->sessionModifierFlags() & KeyboardModifierFlags::command) != 0; }));
    panel->prepareRecentHold(RecentPanelScope::allWindows(std::nullopt));
    panel->presentPreparedRecentHold();
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    EXPECT_EQ(inputFocus(x->connection()), previous);
    EXPECT_EQ(activeWindow(), previous);

    // The first typed key turns it into a search; the gesture hands over that key's text.
    panel->beginInlineSearch({HotkeyModifier::command}, "");
    panel->switcherView().appendInlineSearchText("w");
    EXPECT_TRUE(panel->searchAwaitingModifierRelease());
    // The panel asks for the keyboard on the turn after.
    world.settle();
    ASSERT_TRUE(waitUntil(*x, [&] { return panelHasTheKeyboard(); }));

    // Keys typed with the modifier still down are text, not shortcuts: Super+A would select all.
    keyboard->tap(keyboard->keyCode('a'));
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("wa"); })) << field().text().toStdString();
    keyboard->release(super);
    keyboard->tap(keyboard->keyCode('n'));
    // Also proves that the earlier letter selected nothing: with "wa" selected, this key would
    // have replaced it and left "n".
    EXPECT_TRUE(waitUntil(*x, [&] { return field().text() == QStringLiteral("wan"); })) << field().text().toStdString();
    EXPECT_FALSE(panel->searchAwaitingModifierRelease());
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_EQ(panel->window().windowTitle(), QStringLiteral("Vindrel Search Windows"));
}

TEST_F(SwitcherPanelX11Tests, TypingIntoAHoldThatNeverShowedOpensTheSearchCentredOnTheScreen) {
    focusedClient("editor");
    // The hold was prepared but its panel never shown: the window has no place of its own yet.
    panel->prepareRecentHold(RecentPanelScope::allWindows(std::nullopt));
    // There is no present call in this test: starting the inline search has to show the panel by
    // itself and give it a place.
    panel->beginInlineSearch({HotkeyModifier::command}, "");
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    roundTrip(x->connection());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const X11TestGeometry shown = rootGeometry(x->connection(), panelWindow());
    // Doubling avoids halving odd sizes. On a screen 1280 wide, a panel 600 wide at x 340 gives
    // 680 + 600 = 1280. A tolerance of 2 here means the centre may be off by one pixel.
    EXPECT_NEAR(2 * shown.x + shown.width, screen.width(), 2) << shown.x << ", " << shown.y;
    EXPECT_NEAR(2 * shown.y + shown.height, screen.height(), 2) << shown.x << ", " << shown.y;
    saveScreen("search-from-a-hidden-hold");
}

TEST_F(SwitcherPanelX11Tests, TypingIntoAHoldGoesThroughTheCaptureUntilThePanelHasTheKeyboard) {
    const xcb_window_t previous = focusedClient("editor");
    QtMainExecutor main;
    const auto router = GlobalKeyboardEventRouter::create({tap, std::make_shared<ModifierReleaseTimeline>()});
    const auto delivery = GlobalHotkeyInputDelivery::create(main);
    world.registry->preparations = {
        WindowSwitcherPreparationResult{Uuid::random(), WindowSwitcherPreparationOutcome::verifiedSource}};
    RecentHoldSwitchCoordinator::Dependencies dependencies;
    dependencies.settingsRepository = world.settings;
    dependencies.router = router;
    dependencies.delivery = delivery;
    const auto hold = RecentHoldSwitchCoordinator::make(main, std::move(dependencies));
    // The fixture's unique_ptr owns the panel, so this shared pointer has a deleter that does
    // nothing. It is a local and ends before TearDown destroys the panel.
    const std::shared_ptr<RecentHoldControlling> holdPanel(panel.get(), [](RecentHoldControlling*) {});
    // Waits for conditions that need both live events and the world's queued work. Plain waitUntil
    // does not run that executor, so each poll settles it before testing the condition.
    const auto settled = [&](const std::function<bool()>& condition) {
        return waitUntil(*x, [&] {
            world.settle();
            return condition();
        });
    };

    // Super held, Tab pressed: the hold shows after its delay without taking the keyboard.
    keyboard->press(super);
    ASSERT_TRUE(waitUntil(*x, [&] { return (tap->sessionModifierFlags() & KeyboardModifierFlags::command) != 0; }));
    hold->beginOrAdvance(holdPanel, 1, RecentPanelScope::allWindows(std::nullopt),
                         router->timeline()->context(SystemClock::shared().now()), std::nullopt);
    // Both must hold before the first key is tapped. The editor still has the focus, so without
    // the capture the letters would go to it.
    ASSERT_TRUE(settled([&] { return router->isCaptureAvailable() && hold->isCapturingTyping(); }));
    EXPECT_EQ(inputFocus(x->connection()), previous);

    // The first key turns the hold into a search; the window manager hands the panel the keyboard later, and
    // what is typed meanwhile still reaches the field through the capture, never the editor.
    keyboard->tap(keyboard->keyCode('a'));
    // Sent straight after the first letter with no wait between, so that it can arrive while the
    // panel is still waiting for the keyboard.
    keyboard->tap(keyboard->keyCode('b'));
    ASSERT_TRUE(settled([&] { return panelHasTheKeyboard(); }));
    // The test reports the focus change to the coordinator itself. That ends the capture, so the
    // next letter has to reach the field through the panel's own focus, and "abc" shows that none
    // was lost, doubled or swapped at the change.
    hold->panelInputFocusDidChange(true);
    EXPECT_FALSE(hold->isCapturingTyping());
    keyboard->tap(keyboard->keyCode('c'));
    EXPECT_TRUE(settled([&] { return field().text() == QStringLiteral("abc"); })) << field().text().toStdString();
    keyboard->release(super);

    keyboard->tap(keyboard->keyCode(X11TestKeyboard::escape));
    ASSERT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == previous; }));
    // A key the editor is sure to get, now that it has the focus back. Reading its records up to
    // this press gives a definite end, so the absence of a, b and c does not depend on how long
    // the test waited.
    const xcb_keycode_t marker = keyboard->keyCode('z');
    keyboard->tap(marker);
    const std::string keys = client->keysUntil(marker);
    for (const char typed : {'a', 'b', 'c'})
        EXPECT_EQ(keys.find(X11TestClient::pressRecord(keyboard->keyCode(typed))), std::string::npos)
            << typed << " reached the editor: " << keys;
    EXPECT_EQ(hold->phase(), RecentHoldSwitchCoordinator::Phase::idle);
}

TEST_F(SwitcherPanelX11Tests, TheSearchHoldsTheKeyboardWhileItShowsAndEveryWayOutGivesItBack) {
    focusedClient("editor");
    const std::vector<std::pair<std::string, std::function<void()>>> exits{
        {"escape", [&] { keyboard->tap(keyboard->keyCode(X11TestKeyboard::escape)); }},
        {"hidden", [&] { panel->hidePanel(); }},
        {"its close shortcut", [&] { panel->window().performPanelClose(); }},
        {"a recent list instead", [&] { panel->showRecent(RecentPanelScope::allWindows(std::nullopt)); }},
    };
    // The rounds share one panel and one client, so each must end with the panel hidden and the
    // client's grab released, or the next would start from the wrong state.
    for (const auto& [name, leave] : exits) {
        SCOPED_TRACE(name);
        panel->showSearch();
        ASSERT_TRUE(heldOnceShown());
        // Asks the server through a second client instead of relying on the panel's word: X11
        // refuses a keyboard grab while another client has one. The same command must succeed
        // after the exit.
        EXPECT_NE(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
        // A panel of its own, not transient for the toolkit's hidden leader window.
        EXPECT_TRUE(x->values(panelWindow(), "WM_TRANSIENT_FOR").empty());
        const std::vector<std::uint32_t> types = x->values(panelWindow(), "_NET_WM_WINDOW_TYPE");
        EXPECT_NE(std::find(types.begin(), types.end(), x->atom("_NET_WM_WINDOW_TYPE_UTILITY")), types.end());

        leave();
        EXPECT_TRUE(waitUntil(*x, [&] { return !panel->holdsKeyboardGrab(); }));
        EXPECT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
        // Without this the client would keep the keyboard and the panel could not take it in the
        // next round.
        client->command("ungrab-keyboard");
        // Needed for the last exit, which leaves the panel up as a recent list. After the other
        // exits it repeats the hide.
        panel->hidePanel();
        ASSERT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
    }
}

TEST_F(SwitcherPanelX11Tests, AnotherClientsKeyboardGrabKeepsTheSearchWhichTakesTheKeyboardOnceFreeButAnotherClientsFocusHidesIt) {
    const xcb_window_t editor = focusedClient("editor");
    // Another client holds the keyboard when the search shows: the panel is focused, and waits for the keyboard.
    ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == panelWindow(); }));
    ASSERT_TRUE(waitUntil(*x, [&] { return panel->panelHoldsInputFocus(); }));
    // Real time passes and events run, but the world's clock stands still. The panel's further
    // tries for the keyboard follow in heldOnceShown, after the other client has let go.
    QTest::qWait(300);
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_FALSE(panel->holdsKeyboardGrab());
    ASSERT_EQ(client->command("ungrab-keyboard"), "ok ungrab-keyboard");
    EXPECT_TRUE(heldOnceShown());
    EXPECT_TRUE(panel->isPanelVisible());

    // What a click on the other client does under a click-to-focus window manager.
    ASSERT_EQ(client->command("focus name=editor"), "ok focus");
    EXPECT_TRUE(waitUntil(*x, [&] { return !panel->isPanelVisible(); }));
    EXPECT_EQ(inputFocus(x->connection()), editor);
    EXPECT_FALSE(panel->holdsKeyboardGrab());
}

TEST_F(SwitcherPanelX11Tests, AfterADesktopSwitchTheNextShowIsOnTheCurrentDesktop) {
    // This first show and hide matter: the same native window has already been on desktop 0 and
    // must not come back there after the switch.
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    panel->hidePanel();
    ASSERT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));

    switchDesktop(1);
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    EXPECT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    const std::vector<std::uint32_t> desktop = x->values(panelWindow(), "_NET_WM_DESKTOP");
    // Two answers are right: desktop 1 itself, or 0xFFFFFFFF, with which the window manager
    // standard marks a window shown on all desktops.
    EXPECT_TRUE(desktop == std::vector<std::uint32_t>{1} || desktop == std::vector<std::uint32_t>{0xFFFFFFFF});
    panel->hidePanel();
    // The display is shared with other tests, so the desktop is set back.
    switchDesktop(0);
}

TEST_F(SwitcherPanelX11Tests, ScreenshotsOfEachPresentation) {
    // Without the folder saveScreen writes nothing, so the test would have little left to do.
    if (std::getenv("VINDREL_SCREENSHOT_DIR") == nullptr) GTEST_SKIP() << "VINDREL_SCREENSHOT_DIR is not set";
    focusedClient("backdrop");
    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    // Sends the keys to the widget inside Qt, not through the server, so it is enough that the
    // panel is viewable; it need not have the keyboard yet.
    QTest::keyClicks(&panel->switcherViewController().contentView().searchField(), QStringLiteral("win 2"));
    saveScreen("search");
    panel->hidePanel();

    panel->showRecent(RecentPanelScope::frontmostApplication(100, "Application 100", std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    saveScreen("current-app");
    panel->hidePanel();

    // Empties the window list so that the last picture shows the panel with nothing to choose
    // from.
    world.publish({});
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    saveScreen("empty");
    panel->hidePanel();
}

}  // namespace
