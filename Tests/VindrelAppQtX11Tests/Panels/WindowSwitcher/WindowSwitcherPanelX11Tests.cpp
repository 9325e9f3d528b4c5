#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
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
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_window_t inputFocus(xcb_connection_t* connection) {
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply ? reply->focus : XCB_NONE;
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The root's children, bottom of the stack first.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t* connection, xcb_window_t root) {
    const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
                                              &std::free);
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

// The child of the root that holds the window: the window manager's frame of a managed client.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (;;) {
        const Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!reply || reply->parent == XCB_NONE) return XCB_NONE;
        if (reply->parent == reply->root) return window;
        window = reply->parent;
    }
}

std::ptrdiff_t stackIndex(const std::vector<xcb_window_t>& order, xcb_window_t window) {
    const auto found = std::find(order.begin(), order.end(), window);
    return found == order.end() ? -1 : found - order.begin();
}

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
        panel = std::make_unique<WindowSwitcherPanelController>(world.settings, world.registry, [] {}, [] {},
                                                                std::move(dependencies));
    }
    void TearDown() override {
        panel.reset();
        world.settle();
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
    void saveScreen(const char* name) {
        const char* folder = std::getenv("VINDREL_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        QTest::qWait(200);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    qt_test_support::SwitcherControllerHarness world{false};
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*world.executor);
    std::unique_ptr<X11TestConnection> x;
    std::unique_ptr<X11TestClient> client;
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
