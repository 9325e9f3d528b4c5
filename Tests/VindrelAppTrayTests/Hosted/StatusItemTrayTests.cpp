/*
 * Runs the status item against a real tray on an X11 display. The fixture builds and configures a
 * controller whose timers run on a manual executor and whose messages are collected in a list. The
 * tests then wait for the icon to be embedded, read its pixels back from the server, and drive it
 * with synthetic pointer and key input, looking at both Qt's state and the server's.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <cstdlib>

#include "QtX11/QtX11TestSupport.hpp"
#include "TrayTestProgram.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "X11/X11TestKeyboard.hpp"
#include "X11/X11TestPointer.hpp"
#include "X11/X11TestTray.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// The controller is declared last and so destroyed first, while the feedback list its callback
// writes to still exists. Time passes for it only when a test advances the executor.
struct StatusItemTrayTests : TrayTest {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::vector<std::string> feedback;
    std::unique_ptr<StatusItemController> controller;

    void SetUp() override {
        TrayTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before a controller is built.
        if (IsSkipped() || HasFailure()) return;
        controller = std::make_unique<StatusItemController>(StatusItemController::Dependencies{
            executor, {}, [this](const std::string& message, const std::string&) { feedback.push_back(message); }});
        controller->configure(AppSettings::defaults(), false, true, false, WindowEngineStatus::ready(), {});
    }

    // Pixels of the icon as the tray shows them that are near the colour the icon is drawn in.
    int inkPixels(xcb_window_t icon, const QColor& ink) {
        xcb_connection_t* c = x11->connection();
        const auto geometry = rootGeometry(c, icon);
        // All planes are requested, and with no place given for an error a failed request simply
        // yields a null reply.
        auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, icon, 0, 0,
                                                           static_cast<std::uint16_t>(geometry.width),
                                                           static_cast<std::uint16_t>(geometry.height), ~0U),
                                          nullptr);
        int count = 0;
        // The loop reads four bytes for each pixel, so a 22 by 22 icon needs at least 1936 bytes.
        // A missing or shorter reply counts as no ink.
        if (reply && xcb_get_image_data_length(reply) >= geometry.width * geometry.height * 4) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            for (int i = 0; i < geometry.width * geometry.height; ++i) {
                const QColor seen(QRgb(pixels[i] & 0xffffffu));
                // The differences of the three channels are added up: 15 off in each gives 45 and
                // counts, 16 off in each gives 48 and does not.
                if (std::abs(seen.red() - ink.red()) + std::abs(seen.green() - ink.green()) + std::abs(seen.blue() - ink.blue()) < 48)
                    ++count;
            }
        }
        // The caller owns an xcb reply and releases it with free, which also accepts null.
        std::free(reply);
        return count;
    }
};

}  // namespace

TEST_F(StatusItemTrayTests, TheIconEmbedsInTrayersPanelAt22PixelsAndIsDrawn) {
    const xcb_window_t icon = waitForEmbeddedIcon();
    ASSERT_NE(icon, XCB_NONE) << "no icon of ours inside trayer's panel";
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    const auto geometry = rootGeometry(x11->connection(), icon);
    EXPECT_EQ(geometry.width, 22);
    EXPECT_EQ(geometry.height, 22);
    // Painted from the 18 and 36 px drawings: the dark glyph inside its light outline.
    const QColor ink = StatusItemController::trayGlyphColor();
    // Embedding does not mean the icon is painted yet, so the pixels are polled until 20 of the
    // 484 are near the ink colour.
    EXPECT_TRUE(waitUntil(*x11, [&] { return inkPixels(icon, ink) >= 20; })) << inkPixels(icon, ink) << " pixels of ink";
    // Goes just past the wait for a tray, so a message still pending would have arrived by now.
    executor->advance(StatusItemController::trayWaitDuration + 1);
    EXPECT_TRUE(feedback.empty()) << "a tray was there: no message";
}

TEST_F(StatusItemTrayTests, EitherButtonOnTheIconOpensTheStatusMenuAtThePointer) {
    const xcb_window_t icon = waitForEmbeddedIcon();
    ASSERT_NE(icon, XCB_NONE) << "no icon of ours inside trayer's panel";
    X11TestPointer pointer(display());
    // In X11 button 1 is the left one and 3 the right one.
    for (const std::uint8_t button : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "button " << int(button));
        const auto place = rootGeometry(x11->connection(), icon);
        const int x = place.x + place.width / 2, y = place.y + place.height / 2;
        pointer.moveTo(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        pointer.click(button);
        QMenu* menu = controller->menu();
        ASSERT_NE(menu, nullptr);
        // Qt's view is asked first, so winId is not called on a menu that is not shown; the server
        // must then report the window as viewable too.
        ASSERT_TRUE(waitUntil(*x11, [&] { return menu->isVisible() && isViewable(x11->connection(), menu->winId()); }))
            << "the menu did not open";
        // Opened at the pointer, moved left as far as the screen's edge asks and down out of the panel's strut.
        const auto shown = rootGeometry(x11->connection(), menu->winId());
        const auto panel = rootGeometry(x11->connection(), X11TestTray::panelHolding(*x11, icon));
        // The pointer has to lie within the menu's width, and the menu's top edge between the
        // pointer and the bottom of the panel.
        EXPECT_LE(shown.x, x);
        EXPECT_GE(shown.x + shown.width, x);
        EXPECT_GE(shown.y, y);
        EXPECT_LE(shown.y, panel.y + panel.height);
        EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Quit Vindrel"));
        menu->hide();
        // Without this wait the next round could take the menu still on screen for its own.
        ASSERT_TRUE(waitUntil(*x11, [&] { return !isViewable(x11->connection(), menu->winId()); }));
    }
}

TEST_F(StatusItemTrayTests, AnOpenMenuStaysOpenThroughAConfigureAndItsKeysReachTheNewItems) {
    const xcb_window_t icon = waitForEmbeddedIcon();
    ASSERT_NE(icon, XCB_NONE) << "no icon of ours inside trayer's panel";
    int toggles = 0;
    StatusItemActions actions;
    actions.toggleKeyboardShortcutsPaused = [&] { ++toggles; };
    AppSettings settings = AppSettings::defaults();
    controller->configure(settings, false, true, false, WindowEngineStatus::ready(), actions);
    X11TestPointer pointer(display());
    const auto place = rootGeometry(x11->connection(), icon);
    pointer.moveTo(static_cast<std::int16_t>(place.x + place.width / 2),
                   static_cast<std::int16_t>(place.y + place.height / 2));
    pointer.click();
    // Becomes null if the menu is deleted, so the check below reports a closed menu instead of
    // touching a dead object.
    const QPointer<QMenu> menu = controller->menu();
    ASSERT_TRUE(menu);
    const auto open = [&] { return menu && menu->isVisible() && isViewable(x11->connection(), menu->winId()); };
    ASSERT_TRUE(waitUntil(*x11, open)) << "the menu did not open";

    // The status changes while the menu is open (the start's last steps often come just then): lines that run the
    // same commands take the new words in place, the same items; lines of another kind are made anew.
    QAction* const first = menu->actions().first();
    controller->configure(settings, true, true, false, WindowEngineStatus::ready(), actions);
    EXPECT_EQ(menu->actions().first(), first);
    EXPECT_EQ(first->text().toStdString(), "Resume Keyboard Shortcuts");
    const auto shortMenu = menu->actions().size();
    settings.developerModeEnabled = true;
    controller->configure(settings, true, true, false, WindowEngineStatus::ready(), actions);
    // What a configure leaves to the event loop is done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(open()) << "the menu closed";
    EXPECT_EQ(controller->menu(), menu.data());
    EXPECT_GT(menu->actions().size(), shortMenu);
    EXPECT_EQ(menu->actions().first()->text().toStdString(), "Resume Keyboard Shortcuts");

    // Still the keyboard's: Down and Return choose the first item.
    constexpr std::uint32_t down = 0xff54, enter = 0xff0d;
    X11TestKeyboard keyboard(display());
    keyboard.tap(keyboard.keyCode(down));
    keyboard.tap(keyboard.keyCode(enter));
    // The items have been configured twice since the menu opened, so this shows that the first one
    // still runs its command, and runs it once.
    EXPECT_TRUE(waitUntil(*x11, [&] { return toggles == 1; })) << "the item was not chosen";
    if (menu) menu->hide();
}
