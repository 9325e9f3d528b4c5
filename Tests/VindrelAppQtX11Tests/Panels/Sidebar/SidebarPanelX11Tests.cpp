#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>
#include <cstdlib>
#include <memory>
#include <string>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanel.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelAppQtTests/Panels/Sidebar/SidebarListFixtures.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "VindrelPlatform/X11/X11Screens.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {

using Mode = SidebarPresentationStateMachine::Mode;


using RootGeometry = X11TestGeometry;

class SidebarPanelX11Tests : public QtX11ClientTest {
protected:
    void SetUp() override {
        QtX11ClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pointer = std::make_unique<X11TestPointer>(display());
        pointer->moveTo(20, 20);
        registry->publish(qt_test_support::sidebarSnapshot(
            {qt_test_support::sidebarWindow(1, "Notes", 100), qt_test_support::sidebarWindow(2, "Terminal", 101),
             qt_test_support::sidebarWindow(3, "Browser", 102)}));
        AppSettings all = settings->current();
        all.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
        settings->save(all, false);

        system = x11::makeX11SystemInterfaces(display(), *executor);
        desktop = x11::X11Desktop::create(display(), *executor);
        SidebarPanel::Dependencies dependencies;
        dependencies.view.executor = executor;
        dependencies.view.workspace = std::make_shared<qt_test_support::FakeWorkspace>();
        dependencies.view.ownProcessIdentifier = qt_test_support::testOwnProcess;
        dependencies.view.host = HostPlatformDescription{};
        dependencies.window.ownApplication = system.ownApplication;
        dependencies.screens = std::make_shared<x11::X11Screens>(desktop);
        dependencies.executor = executor;
        panel = SidebarPanel::make(settings, registry, [] {}, [] {}, [] {}, std::move(dependencies));
        if (auto* own = dynamic_cast<x11::X11OwnApplication*>(system.ownApplication.get()))
            own->registerWindow(panelWindow());
    }
    void TearDown() override {
        panel.reset();
        desktop.reset();
        system = {};
        client.reset();
    }

    QWidget& panelWidget() const {
        return static_cast<SidebarQtPanelWindow&>(*panel->window()).widget();
    }
    xcb_window_t panelWindow() const { return static_cast<xcb_window_t>(panelWidget().winId()); }
    // The work area of the current desktop, in root pixels.
    RootGeometry workArea() {
        const std::vector<std::uint32_t> area = x->values(x->root(), "_NET_WORKAREA");
        const std::vector<std::uint32_t> current = x->values(x->root(), "_NET_CURRENT_DESKTOP");
        const std::size_t index = 4 * (current.empty() ? 0 : current.front());
        if (area.size() < index + 4) return {};
        return {static_cast<int>(area[index]), static_cast<int>(area[index + 1]), static_cast<int>(area[index + 2]),
                static_cast<int>(area[index + 3])};
    }
    void switchDesktop(std::uint32_t number) { ASSERT_TRUE(qt_x11_test_support::switchDesktop(*x, number)); }
    bool settledIn(Mode mode) const {
        return panel->presentation().phase() == SidebarPresentationStateMachine::Phase(
                                                    SidebarPresentationStateMachine::Settled{mode});
    }
    void saveScreen(const char* name) { saveScreenshot(name); }

    test_support::TemporaryDirectory folder;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<AppSettingsRepository> settings =
        std::make_shared<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    std::shared_ptr<ScriptedWindowListRegistry> registry = std::make_shared<ScriptedWindowListRegistry>(executor->clock());
    std::unique_ptr<X11TestPointer> pointer;
    SystemInterfaces system;
    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<SidebarPanelController> panel;
};

TEST_F(SidebarPanelX11Tests, TheIconStripSitsFlushWithTheWorkAreaAboveOtherWindowsOnEveryDesktopWithoutFocus) {
    const xcb_window_t editor = focusedClient("editor", "300x200+200+150");
    panel->showSidebarIcons(false);
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    roundTrip(x->connection());

    const RootGeometry area = workArea();
    ASSERT_GT(area.width, 0);
    RootGeometry strip;
    ASSERT_TRUE(waitUntil(*x, [&] {
        strip = rootGeometry(x->connection(), panelWindow());
        return strip.width == 44;
    })) << strip.width;
    EXPECT_EQ(strip.x + strip.width, area.x + area.width);
    EXPECT_NEAR(strip.y + strip.height / 2.0, area.y + area.height / 2.0, 1.0);
    // Header and three windows: 22 + 3 x 28 + 16.
    EXPECT_EQ(strip.height, 122);

    EXPECT_TRUE(x->hasState(panelWindow(), "_NET_WM_STATE_STICKY"));
    EXPECT_TRUE(x->hasState(panelWindow(), "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(x->hasState(panelWindow(), "_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_TRUE(x->hasState(panelWindow(), "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(inputFocus(x->connection()), editor);
    EXPECT_EQ(activeWindow(), editor);

    // A client raised afresh stays below the strip.
    EXPECT_EQ(client->command("focus name=editor"), "ok focus");
    roundTrip(x->connection());
    EXPECT_TRUE(waitUntil(*x, [&] {
        const std::vector<xcb_window_t> order = stackingOrder(x->connection(), x->root());
        return stackIndex(order, topLevelOf(x->connection(), panelWindow())) >
               stackIndex(order, topLevelOf(x->connection(), editor));
    }));
    saveScreen("sidebar-icon-strip");

    switchDesktop(1);
    EXPECT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    EXPECT_NE(inputFocus(x->connection()), panelWindow());
    switchDesktop(0);
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

TEST_F(SidebarPanelX11Tests, AnEdgeRevealMapsAOnePixelStripAndEndsOnTheComputedFrame) {
    // Watch the panel's own window from a second connection.
    X11TestConnection watcher(display());
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher.connection(), panelWindow(), XCB_CW_EVENT_MASK, &mask);
    roundTrip(watcher.connection());

    struct Configure {
        int width;
        int height;
    };
    std::vector<Configure> configures;
    std::optional<int> widthAtMap;
    const auto drain = [&] {
        while (auto* event = xcb_poll_for_event(watcher.connection())) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                configures.push_back({configure->width, configure->height});
            } else if (type == XCB_MAP_NOTIFY && !widthAtMap) {
                widthAtMap = configures.empty() ? -1 : configures.back().width;
            }
            std::free(event);
        }
    };

    panel->showSidebarFromEdgeReveal();
    ASSERT_TRUE(waitUntil(*x, [&] {
        drain();
        return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow());
    }));
    roundTrip(watcher.connection());
    drain();

    ASSERT_TRUE(widthAtMap);
    EXPECT_EQ(*widthAtMap, 1);
    EXPECT_EQ(inputFocus(x->connection()) == panelWindow(), false);
    ASSERT_FALSE(configures.empty());
    const std::optional<WindowFrame> target = panel->targetWindowFrame();
    ASSERT_TRUE(target);
    EXPECT_EQ(configures.back().width, static_cast<int>(target->width));
    EXPECT_EQ(configures.back().height, static_cast<int>(target->height));
    const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
    const RootGeometry area = workArea();
    EXPECT_EQ(placed.x + placed.width, area.x + area.width);
    EXPECT_EQ(placed.width, static_cast<int>(target->width));
    // More than one step on the way out.
    EXPECT_GE(configures.size(), 3u);
    saveScreen("sidebar-expanded");

    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

TEST_F(SidebarPanelX11Tests, ThePointerLeavingTheRevealedPanelHidesIt) {
    panel->showSidebarFromEdgeReveal();
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()); }));
    ASSERT_TRUE(panel->view().pointerExitCollapseArmed);

    const auto [centreX, centreY] = pointer->centreOf(panelWindow());
    pointer->moveTo(centreX, centreY);
    ASSERT_TRUE(waitUntil(*x, [&] { return panel->presentation().pointerHasEnteredPanel(); }));

    pointer->moveTo(20, 20);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
    EXPECT_TRUE(settledIn(Mode::hidden));
}

// A tall list is drawn down to its last row, whether the rows were there before the reveal or arrived while it
// ran and made the panel grow: the bottom of the panel shows its background and its last row's icon and title.
// Without a compositing manager a translucent window under a mask was drawn only down to about 480 px, and a
// mask left on the surface from before it joined its panel cut the list at the same height.
TEST_F(SidebarPanelX11Tests, ARevealedPanelWithManyRowsIsDrawnDownToItsBottom) {
    std::vector<WindowItem> many;
    for (std::uint64_t node = 1; node <= 30; ++node)
        many.push_back(qt_test_support::sidebarWindow(node, "notes-" + std::to_string(node) + ".txt",
                                                      static_cast<std::int32_t>(100 + node % 5)));
    for (const bool growsDuringReveal : {false, true}) {
        SCOPED_TRACE(growsDuringReveal ? "rows arrive during the reveal" : "rows loaded before the reveal");
        if (!growsDuringReveal) registry->publish(qt_test_support::sidebarSnapshot(many));
        panel->showSidebarFromEdgeReveal();
        if (growsDuringReveal) registry->publish(qt_test_support::sidebarSnapshot(many));
        ASSERT_TRUE(waitUntil(*x, [&] {
            return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()) &&
                   rootGeometry(x->connection(), panelWindow()).height > 30 * 28;
        }));
        const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
        auto* list = panelWidget().findChild<QAbstractItemView*>();
        ASSERT_NE(list, nullptr);
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        // Inside the panel's rounded corners.
        const QRect lastRow = QRect(list->viewport()->mapToGlobal(list->visualRect(last).topLeft()),
                                    list->visualRect(last).size()).adjusted(12, 0, -12, 0);
        // The panel's background at its top right, where no row text reaches, then the same column near its
        // bottom, and text inside the last row: far lighter or darker than the background.
        const int column = placed.x + placed.width - 4;
        QRgb background = 0;
        QRgb bottom = 0;
        bool lastRowDrawn = false;
        const bool drawn = waitUntil(*x, [&] {
            QTest::qWait(20);
            QScreen* screen = QGuiApplication::primaryScreen();
            const QImage top = screen->grabWindow(0, column, placed.y + 12, 1, 1).toImage();
            const QImage low = screen->grabWindow(0, column, placed.y + placed.height - 14, 1, 1).toImage();
            const QImage row = screen->grabWindow(0, lastRow.x(), lastRow.y(), lastRow.width(), lastRow.height()).toImage();
            if (top.isNull() || low.isNull() || row.isNull()) return false;
            background = top.pixel(0, 0);
            bottom = low.pixel(0, 0);
            lastRowDrawn = false;
            for (int rowY = 0; rowY < row.height() && !lastRowDrawn; ++rowY)
                for (int rowX = 0; rowX < row.width() && !lastRowDrawn; ++rowX)
                    lastRowDrawn = std::abs(qGray(row.pixel(rowX, rowY)) - qGray(background)) > 64;
            return background == bottom && lastRowDrawn;
        });
        EXPECT_TRUE(drawn) << "panel " << placed.height << " px tall; background " << std::hex << background
                           << ", bottom " << bottom << std::dec << "; last row at y " << lastRow.y()
                           << (lastRowDrawn ? " drawn" : " blank");
        saveScreen(growsDuringReveal ? "sidebar-grown-during-reveal" : "sidebar-many-rows");
        panel->hidePanel(false);
        ASSERT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
        registry->publish(qt_test_support::sidebarSnapshot({qt_test_support::sidebarWindow(1, "Notes", 100)}));
        QTest::qWait(50);
    }
}

// The panel never takes focus, and Qt shows tooltips only over the active window; a cut title still shows
// whole when the pointer rests on its row.
TEST_F(SidebarPanelX11Tests, ACutTitleShowsWholeOnHoverWhileAnotherWindowHasFocus) {
    const std::string title = "Quarterly report for the board of directors, final revision with comments.odt";
    registry->publish(qt_test_support::sidebarSnapshot({qt_test_support::sidebarWindow(1, title, 100)}));
    const xcb_window_t editor = focusedClient("editor", "300x200+200+150");
    panel->showSidebar(false, false, false, SidebarPresentationStateMachine::Source::direct, false);
    // Settled, so the row stays where the pointer goes.
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()); }));
    auto* list = panelWidget().findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    QModelIndex row;
    for (int index = 0; index < list->model()->rowCount() && !row.isValid(); ++index) {
        const QModelIndex candidate = list->model()->index(index, 0);
        if (candidate.data(Qt::DisplayRole).toString() == QString::fromStdString(title)) row = candidate;
    }
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(waitUntil(*x, [&] { return !list->visualRect(row).isEmpty(); }));
    // Placed from where the server has the panel, which Qt may learn later.
    const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
    const QPoint inPanel = list->viewport()->mapTo(&panelWidget(), list->visualRect(row).center());
    const QPoint centre(placed.x + inPanel.x(), placed.y + inPanel.y());
    pointer->moveTo(centre.x(), centre.y());
    pointer->moveTo(centre.x() + 1, centre.y());
    // (The tooltip holds the title escaped as rich text.)
    EXPECT_TRUE(waitUntil(*x, [&] { return QToolTip::isVisible() && QToolTip::text().contains(QString::fromStdString(title)); }))
        << QToolTip::text().toStdString();
    EXPECT_EQ(activeWindow(), editor) << "the panel took the focus";
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

// A click on the panel leaves the focus where it was: from its first map the panel declines the keyboard in its
// input hint and offers no "take focus" protocol, so no manager that focuses on click (nor the toolkit) hands
// the focus to it and away from the window a row is about to activate.
TEST_F(SidebarPanelX11Tests, AClickOnThePanelLeavesTheFocusWhereItWas) {
    const xcb_window_t editor = focusedClient("editor", "300x200+200+150");
    // Watch the hints as the manager sees them at the map.
    X11TestConnection watcher(display());
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher.connection(), panelWindow(), XCB_CW_EVENT_MASK, &mask);
    roundTrip(watcher.connection());
    std::optional<std::vector<std::uint32_t>> hintsAtMap;
    std::optional<std::vector<std::uint32_t>> protocolsAtMap;
    panel->showSidebarFromEdgeReveal();
    ASSERT_TRUE(waitUntil(*x, [&] {
        while (auto* event = xcb_poll_for_event(watcher.connection())) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !hintsAtMap) {
                hintsAtMap = watcher.values(panelWindow(), "WM_HINTS");
                protocolsAtMap = watcher.values(panelWindow(), "WM_PROTOCOLS");
            }
            std::free(event);
        }
        return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()) && hintsAtMap;
    }));
    // WM_HINTS: flags, then input; the input hint is flag 1.
    ASSERT_GE(hintsAtMap->size(), 2u);
    EXPECT_NE((*hintsAtMap)[0] & 1u, 0u);
    EXPECT_EQ((*hintsAtMap)[1], 0u);
    EXPECT_EQ(std::count(protocolsAtMap->begin(), protocolsAtMap->end(), watcher.atom("WM_TAKE_FOCUS")), 0);
    EXPECT_EQ(std::count(protocolsAtMap->begin(), protocolsAtMap->end(), watcher.atom("WM_DELETE_WINDOW")), 1);

    // A click on the panel itself, below its rows.
    const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
    pointer->moveTo(static_cast<std::int16_t>(placed.x + placed.width / 2), static_cast<std::int16_t>(placed.y + placed.height - 6));
    pointer->click();
    roundTrip(x->connection());
    EXPECT_FALSE(waitUntil(*x, [&] { return inputFocus(x->connection()) != editor || activeWindow() != editor; }, 1))
        << "the panel took the focus";
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

// Shown without the keyboard (an edge reveal, the icon strip), the panel is no window manager's to place, frame or
// focus: it is override-redirect, straight in the root, on its frame. Shown to take the keyboard it is managed,
// since only the manager hands the focus over; a panel already up without it is mapped again, managed.
TEST_F(SidebarPanelX11Tests, APanelShownWithoutTheKeyboardIsNoManagersAndOneShownWithItIsManaged) {
    const xcb_window_t editor = focusedClient("editor", "300x200+200+150");
    const auto overrideRedirect = [&] {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(x->connection(), xcb_get_window_attributes(x->connection(), panelWindow()),
                                            nullptr),
            &std::free);
        return attributes && attributes->override_redirect != 0;
    };
    const RootGeometry area = workArea();
    panel->showSidebarFromEdgeReveal();
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()); }));
    EXPECT_TRUE(overrideRedirect());
    EXPECT_EQ(topLevelOf(x->connection(), panelWindow()), panelWindow()) << "a manager framed the panel";
    const RootGeometry revealed = rootGeometry(x->connection(), panelWindow());
    EXPECT_EQ(revealed.x + revealed.width, area.x + area.width);
    EXPECT_NEAR(revealed.y + revealed.height / 2.0, area.y + area.height / 2.0, 1.0);
    EXPECT_EQ(inputFocus(x->connection()), editor);
    panel->hidePanel(false);
    ASSERT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));

    panel->showSidebarIcons(false);
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::icons) && isViewable(x->connection(), panelWindow()); }));
    EXPECT_TRUE(overrideRedirect());
    panel->showSidebar(true, false, false, SidebarPresentationStateMachine::Source::direct, false);
    EXPECT_TRUE(waitUntil(*x, [&] {
        return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()) &&
               topLevelOf(x->connection(), panelWindow()) != panelWindow() && inputFocus(x->connection()) == panelWindow();
    })) << "focus " << inputFocus(x->connection());
    EXPECT_FALSE(overrideRedirect());
    const RootGeometry managed = rootGeometry(x->connection(), panelWindow());
    EXPECT_EQ(managed.x + managed.width, area.x + area.width);
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));

    // Once the manager has let go of it, a panel shown without the keyboard is out of its hands again.
    EXPECT_TRUE(waitUntil(*x, [&] { return topLevelOf(x->connection(), panelWindow()) == panelWindow(); }));
    panel->showSidebarFromEdgeReveal();
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()); }));
    EXPECT_TRUE(overrideRedirect());
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

// A manager that places every window it takes in by rules of its own (one moved the panel 135 px down and away
// from its edge) has a panel it manages put back where its frame says, once per map.
TEST_F(SidebarPanelX11Tests, APanelTheManagerPlacesElsewhereGoesBackToItsFrame) {
    panel->showSidebar(true, false, false, SidebarPresentationStateMachine::Source::direct, false);
    ASSERT_TRUE(waitUntil(*x, [&] { return settledIn(Mode::expanded) && isViewable(x->connection(), panelWindow()); }));
    const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
    // Asked of the manager as its own placement would move it.
    const std::int32_t moved[] = {placed.x - 135, placed.y + 135};
    xcb_configure_window(x->connection(), panelWindow(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, moved);
    roundTrip(x->connection());
    EXPECT_TRUE(waitUntil(*x, [&] {
        const RootGeometry now = rootGeometry(x->connection(), panelWindow());
        return now.x == placed.x && now.y == placed.y;
    })) << rootGeometry(x->connection(), panelWindow()).x << "," << rootGeometry(x->connection(), panelWindow()).y;
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

TEST_F(SidebarPanelX11Tests, AnEmptyListShowsItsEmptyState) {
    registry->publish(qt_test_support::sidebarSnapshot({}));
    panel->showSidebar(false, false, false, SidebarPresentationStateMachine::Source::direct, false);
    ASSERT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    const RootGeometry placed = rootGeometry(x->connection(), panelWindow());
    // 150 + 16 for an empty list.
    EXPECT_EQ(placed.height, 166);
    saveScreen("sidebar-empty-state");
    panel->hidePanel(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
}

}  // namespace

namespace {

// Only a managed panel (one shown to take the keyboard) is the manager's to close.
TEST_F(SidebarPanelX11Tests, AWindowManagerCloseHidesThePanel) {
    panel->showSidebar(true, false, false, SidebarPresentationStateMachine::Source::direct, false);
    ASSERT_TRUE(waitUntil(*x, [&] {
        return isViewable(x->connection(), panelWindow()) && topLevelOf(x->connection(), panelWindow()) != panelWindow();
    }));
    x->sendRootMessage(panelWindow(), "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});  // from a pager or taskbar
    EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), panelWindow()); }));
    EXPECT_TRUE(settledIn(Mode::hidden));
    // Shown again afterwards like any hidden panel.
    panel->showSidebarIcons(false);
    EXPECT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), panelWindow()); }));
    panel->hidePanel(false);
}

}  // namespace
