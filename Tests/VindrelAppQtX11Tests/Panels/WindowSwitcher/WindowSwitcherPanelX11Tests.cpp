#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {



class SwitcherPanelX11Tests : public QtX11DisplayTest {
protected:
    void SetUp() override {
        QtX11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        x = std::make_unique<X11TestConnection>(display());
        client = std::make_unique<X11TestClient>(display());
        world.publish(qt_test_support::numberedWindows(6));
        const QRect geometry = QGuiApplication::primaryScreen()->geometry();
        screens->setScreens({SimulatedScreens::screen(
            {0, 0, static_cast<double>(geometry.width()), static_cast<double>(geometry.height())}, 1, true)});
        WindowSwitcherPanelController::Dependencies dependencies;
        dependencies.viewController = world.makeDependencies();
        dependencies.screens = screens;
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        // The panel takes the keyboard the way every own window does: through the window manager.
        system = x11::makeX11SystemInterfaces(display(), *world.executor);
        dependencies.ownApplication = system.ownApplication;
        panel = std::make_unique<WindowSwitcherPanelController>(world.settings, world.registry, [] {}, [] {},
                                                                std::move(dependencies));
        if (auto* own = dynamic_cast<x11::X11OwnApplication*>(system.ownApplication.get())) own->registerWindow(panelWindow());
    }
    void TearDown() override {
        panel.reset();
        world.settle();
        system = {};
        client.reset();
    }

    xcb_window_t panelWindow() const { return static_cast<xcb_window_t>(panel->window().winId()); }
    xcb_window_t activeWindow() {
        const std::vector<std::uint32_t> values = x->values(x->root(), "_NET_ACTIVE_WINDOW");
        return values.empty() ? XCB_NONE : values.front();
    }
    // A client window that holds the input focus, freshly raised.
    xcb_window_t focusedClient(const std::string& name) {
        const xcb_window_t id = client->open(name, "geometry=200x150+40+40");
        EXPECT_EQ(client->command("focus name=" + name), "ok focus");
        EXPECT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == id && activeWindow() == id; }));
        return id;
    }
    void switchDesktop(std::uint32_t desktop) { ASSERT_TRUE(qt_x11_test_support::switchDesktop(*x, desktop)); }
    void saveScreen(const char* name) { saveScreenshot(name); }

    qt_test_support::SwitcherControllerHarness world{false};
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*world.executor);
    std::unique_ptr<X11TestConnection> x;
    std::unique_ptr<X11TestClient> client;
    SystemInterfaces system;
    std::unique_ptr<WindowSwitcherPanelController> panel;
};

TEST_F(SwitcherPanelX11Tests, AHoldStacksAboveARaisedClientAndLeavesTheFocusWhereItWas) {
    const xcb_window_t target = focusedClient("editor");

    panel->prepareRecentHold(RecentPanelScope::allWindows(std::nullopt));
    panel->presentPreparedRecentHold();
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    roundTrip(x->connection());
    QTest::qWait(100);

    const std::vector<xcb_window_t> order = stackingOrder(x->connection(), x->root());
    EXPECT_GT(stackIndex(order, topLevelOf(x->connection(), panelWindow())),
              stackIndex(order, topLevelOf(x->connection(), target)));
    EXPECT_EQ(inputFocus(x->connection()), target);
    EXPECT_EQ(activeWindow(), target);
    EXPECT_FALSE(panel->panelHoldsInputFocus());
    // The computed frame is the one the window manager left.
    const WindowFrame frame = panel->windowFrame();
    EXPECT_NEAR(frame.width, panel->window().geometry().width(), 0.5);
    EXPECT_NEAR(frame.x + frame.width / 2, QGuiApplication::primaryScreen()->geometry().width() / 2.0, 2);
    saveScreen("recent-hold");

    panel->hidePanel();
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

TEST_F(SwitcherPanelX11Tests, SearchTakesTheKeyboardAndEscapeGivesItBack) {
    const xcb_window_t previous = focusedClient("editor");
    X11TestKeyboard keyboard(display());

    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == panelWindow(); }));
    EXPECT_TRUE(waitUntil(*x, [&] { return panel->panelHoldsInputFocus(); }));
    keyboard.tap(keyboard.keyCode('w'));
    keyboard.tap(keyboard.keyCode('i'));
    SearchCommandField& field = panel->switcherViewController().contentView().searchField();
    EXPECT_TRUE(waitUntil(*x, [&] { return field.text() == QStringLiteral("wi"); }));

    keyboard.tap(keyboard.keyCode(0xff1b));  // Escape
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
    EXPECT_FALSE(panel->searchOwnsKeyboard());
    // The window manager gives the focus back; nothing restores it by hand.
    EXPECT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == previous; }));
}

TEST_F(SwitcherPanelX11Tests, AKeyboardGrabKeepsTheSearchButAnotherClientsFocusHidesIt) {
    const xcb_window_t editor = focusedClient("editor");
    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return inputFocus(x->connection()) == panelWindow(); }));
    ASSERT_TRUE(waitUntil(*x, [&] { return panel->panelHoldsInputFocus(); }));

    // A grab sends the panel a focus-out of the grab kind only.
    ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
    QTest::qWait(300);
    EXPECT_TRUE(panel->isPanelVisible());
    ASSERT_EQ(client->command("ungrab-keyboard"), "ok ungrab-keyboard");
    QTest::qWait(100);
    EXPECT_TRUE(panel->isPanelVisible());

    // What a click on the other client does under a click-to-focus window manager.
    ASSERT_EQ(client->command("focus name=editor"), "ok focus");
    EXPECT_TRUE(waitUntil(*x, [&] { return !panel->isPanelVisible(); }));
    EXPECT_EQ(inputFocus(x->connection()), editor);
}

TEST_F(SwitcherPanelX11Tests, AfterADesktopSwitchTheNextShowIsOnTheCurrentDesktop) {
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    panel->hidePanel();
    ASSERT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));

    switchDesktop(1);
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    EXPECT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    const std::vector<std::uint32_t> desktop = x->values(panelWindow(), "_NET_WM_DESKTOP");
    EXPECT_TRUE(desktop == std::vector<std::uint32_t>{1} || desktop == std::vector<std::uint32_t>{0xFFFFFFFF});
    panel->hidePanel();
    switchDesktop(0);
}

TEST_F(SwitcherPanelX11Tests, ScreenshotsOfEachPresentation) {
    if (std::getenv("VINDREL_SCREENSHOT_DIR") == nullptr) GTEST_SKIP() << "VINDREL_SCREENSHOT_DIR is not set";
    focusedClient("backdrop");
    panel->showSearch();
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    QTest::keyClicks(&panel->switcherViewController().contentView().searchField(), QStringLiteral("win 2"));
    saveScreen("search");
    panel->hidePanel();

    panel->showRecent(RecentPanelScope::frontmostApplication(100, "Application 100", std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    saveScreen("current-app");
    panel->hidePanel();

    world.publish({});
    panel->showRecent(RecentPanelScope::allWindows(std::nullopt));
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    saveScreen("empty");
    panel->hidePanel();
}

}  // namespace
