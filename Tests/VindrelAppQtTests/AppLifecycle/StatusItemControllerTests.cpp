/*
 * Drives StatusItemController from outside: configure builds the menu, the update calls retitle
 * rows in it, and the tests read back titles, tooltips, icon pixels and recorded callbacks. The
 * fixture's controller holds closures over the fixture's own fields, so a test sets trayAvailable,
 * calls configure, and then moves time by hand on the manual executor. Tests that need other
 * access terms, shortcut names or palettes build their own controller on that executor. The icon
 * is checked both as the tray item shows it on light and dark panels and as drawn pixels against
 * stored images.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include "VindrelApp/AppLifecycle/AppAppearance.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

using namespace vindrel;

namespace {

struct StatusItemControllerTests : ::testing::Test {
    // Has to stay above the controller, whose initialiser copies this pointer: members are
    // initialised in the order they are declared. The tests move its time with advance, so a
    // five-second wait costs no real time.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // Read through the controller's closure on each call, not copied, so a test can change the
    // answer between configure and the end of the wait.
    bool trayAvailable = true;
    std::vector<std::pair<std::string, std::string>> feedback;
    // Both closures capture this and use fields declared above, which therefore exist before the
    // controller and are destroyed after it. Keep that order when adding a field the closures
    // need.
    StatusItemController controller{{executor, [this] { return trayAvailable; },
                                     [this](const std::string& message, const std::string& title) {
                                         // The callback receives the message first and the title
                                         // second, while the pair is stored the other way round:
                                         // feedback[0].first is the title.
                                         feedback.emplace_back(title, message);
                                     }}};
    std::vector<std::string> calls;

    // The tag is copied into each closure, so an entry such as "second:quit" tells which configure
    // call supplied the closure that ran.
    StatusItemActions recordingActions(const std::string& tag) {
        StatusItemActions actions;
        actions.quit = [this, tag] { calls.push_back(tag + ":quit"); };
        actions.openSettings = [this, tag] { calls.push_back(tag + ":openSettings"); };
        actions.openDeveloperDiagnostics = [this, tag] { calls.push_back(tag + ":openDeveloperDiagnostics"); };
        return actions;
    }
    static AppSettings developer() {
        AppSettings settings = AppSettings::defaults();
        settings.developerModeEnabled = true;
        return settings;
    }
    // The flags and the engine status are the same in each call, so a difference between two
    // configures comes from the settings or the actions alone.
    void configure(const AppSettings& settings, StatusItemActions actions = {}) {
        controller.configure(settings, false, true, false, WindowEngineStatus::ready(), std::move(actions));
    }
    // Gives the first action in menu order whose text starts with the prefix, or nullptr. A prefix
    // is enough to find "Settings" without its ellipsis, or a row whose ending changes.
    QAction* actionTitled(const QString& prefix) const {
        for (QAction* action : controller.menu()->actions())
            if (action->text().startsWith(prefix)) return action;
        return nullptr;
    }
};

// The macro must expand to a string literal, as it is joined with the folder name at compile time.
// For 18 pixels the result ends in "status-icon-18.png".
QString goldenPath(int pixels) {
    return QDir(QStringLiteral(VINDREL_QT_TEST_SOURCE_DIR "/AppLifecycle/Golden"))
        .filePath(QStringLiteral("status-icon-%1.png").arg(pixels));
}

}  // namespace

TEST_F(StatusItemControllerTests, OneTrayIconAndOneMenuServeEveryConfigure) {
    controller.perform(StatusItemAction::quit);
    EXPECT_TRUE(calls.empty()) << "a command before any configure does nothing";

    configure(AppSettings::defaults(), recordingActions("first"));
    // The item and menu pointers from the first configure are kept to compare identity later: the
    // second configure has to change the contents in place rather than make new objects.
    QSystemTrayIcon* item = controller.statusItem();
    ASSERT_NE(item, nullptr);
    QMenu* firstMenu = controller.menu();
    EXPECT_EQ(item->contextMenu(), firstMenu);
    configure(developer(), recordingActions("second"));
    EXPECT_EQ(controller.statusItem(), item) << "never a second icon";
    EXPECT_EQ(controller.menu(), firstMenu) << "an open menu stays open";
    EXPECT_EQ(item->contextMenu(), controller.menu());

    // The menu shows no key equivalent (nothing would answer it) and runs the latest closures.
    QAction* quit = actionTitled(QStringLiteral("Quit Vindrel"));
    // A fatal check, because the next lines dereference the action.
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit Vindrel"));
    quit->trigger();
    actionTitled(QStringLiteral("Open Diagnostics"))->trigger();
    // The entries stand in trigger order, and none carries the "first" tag: the second configure
    // replaced the earlier closures even though the menu object stayed the same.
    EXPECT_EQ(calls, (std::vector<std::string>{"second:quit", "second:openDeveloperDiagnostics"}));
    EXPECT_EQ(actionTitled(QStringLiteral("Settings"))->text(), QStringLiteral("Settings\u2026"));
    // A developer row reports a state and offers no command, so it is disabled.
    EXPECT_FALSE(actionTitled(QStringLiteral("Windows: loading"))->isEnabled());
}

TEST_F(StatusItemControllerTests, RuntimeAndShortcutRowsAreRetitledOnlyWhereTheyExist) {
    configure(AppSettings::defaults());
    // Without developer mode the runtime rows are not built and row() gives nullptr, so the update
    // calls below must cope with missing rows.
    EXPECT_EQ(controller.row(StatusMenuRow::windows), nullptr);
    const WindowIndexSnapshot snapshot;
    // The values that come back in the rows are the 3 ("3 remembered") and the application name,
    // which contains an ampersand and angle brackets on purpose.
    const RuntimeStatusReport report(snapshot, 3, FrontmostApplicationInfo{42, "Tom & Jerry <b>"}, std::nullopt, 1, true,
                                     std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
    // Copied before the two updates, so the comparison after them shows that neither touched the
    // tooltip.
    const std::string tooltipBefore = controller.toolTip();
    controller.updateRuntimeStatus(report, AppSettings::defaults(), false);
    controller.updateHotkeyStatus(GlobalHotkeyRuntimeStatus{});
    EXPECT_EQ(controller.toolTip(), tooltipBefore) << "outside developer mode the tooltip is the shortcut summary";

    configure(developer());
    EXPECT_EQ(controller.row(StatusMenuRow::windows)->text(), QStringLiteral("Windows: loading..."));
    controller.updateRuntimeStatus(report, developer(), true);
    controller.updateHotkeyStatus(GlobalHotkeyRuntimeStatus{"Recent Hotkey: ready", "Current App Hotkey: paused"});
    EXPECT_EQ(controller.row(StatusMenuRow::accessibility)->text(), QStringLiteral("Accessibility: not granted"));
    EXPECT_EQ(controller.row(StatusMenuRow::recent)->text(), QStringLiteral("Recent: 3 remembered"));
    // A name from another program: "&" stays literal, no markup is read.
    EXPECT_EQ(controller.row(StatusMenuRow::currentApplication)->text(), QStringLiteral("Current App: Tom && Jerry <b>"));
    EXPECT_EQ(controller.row(StatusMenuRow::recentHotkey)->text(), QStringLiteral("Recent Hotkey: ready"));
    EXPECT_EQ(controller.row(StatusMenuRow::currentApplicationHotkey)->text(), QStringLiteral("Current App Hotkey: paused"));
    {
        // A registered shortcut is named as the settings' buttons name it, though the status keeps the stored text.
        StatusItemController desktopTray({executor, [] { return true; }, [](const std::string&, const std::string&) {}}, {},
                                   x11::hostPlatformDescription().shortcutNaming);
        // configure has to come before the update, since it builds the rows that the update
        // retitles.
        desktopTray.configure(developer(), false, true, false, WindowEngineStatus::ready(), {});
        // Naming happens on display: "Option-Tab" turns into "Alt+Tab" and "Command-Backtick" into
        // "Super+`", while the text before the colon is kept. Text that names no shortcut, such as
        // "ready" above, passes through unchanged.
        desktopTray.updateHotkeyStatus(GlobalHotkeyRuntimeStatus{"Recent Hotkey: Option-Tab", "Current App Hotkey: Command-Backtick"});
        EXPECT_EQ(desktopTray.row(StatusMenuRow::recentHotkey)->text(), QStringLiteral("Recent Hotkey: Alt+Tab"));
        EXPECT_EQ(desktopTray.row(StatusMenuRow::currentApplicationHotkey)->text(), QStringLiteral("Current App Hotkey: Super+`"));
    }
    EXPECT_NE(controller.toolTip().find("Shortcuts: paused"), std::string::npos);
    // The same name is escaped differently in two places. A menu takes a single ampersand as a
    // mnemonic mark, so there it is doubled; a tooltip may be read as rich text, so there the
    // ampersand and the angle brackets become entities.
    EXPECT_NE(controller.statusItem()->toolTip().indexOf(QStringLiteral("Tom &amp; Jerry &lt;b&gt;")), -1)
        << "the tray's tooltip is given as escaped plain text";

    // Even with unchanged settings a configure drops the runtime values, so the status has to be
    // sent again after it.
    configure(developer());
    EXPECT_EQ(controller.row(StatusMenuRow::recent)->text(), QStringLiteral("Recent: loading..."))
        << "a rebuilt menu starts with the placeholders";
}

// The desktop's own terms reach the menu, its runtime row and the tooltip.
TEST_F(StatusItemControllerTests, TheDesktopsAccessTermsNameTheRowAndTheRequest) {
    // The second argument replaces the default access terms. The row joins the name with one of
    // the two states, here "Window Manager" and "not found", and the fourth term titles the menu's
    // request.
    StatusItemController x11({executor, [] { return true; }, [](const std::string&, const std::string&) {}},
                             {"Window Manager", "found", "not found", "Check for Window Manager Again", false, {}, {}, {}});
    x11.configure(developer(), false, false, false, WindowEngineStatus::ready(), {});
    std::vector<std::string> titles;
    // All titles are gathered so that both searches cover the whole menu: the desktop's request
    // must be there, and the default one must be replaced, not merely joined by it.
    for (const auto& entry : x11.entries()) titles.push_back(entry.title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Check for Window Manager Again"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Open Accessibility Settings"), titles.end());
    const WindowIndexSnapshot snapshot;
    const RuntimeStatusReport report(snapshot, 0, std::nullopt, std::nullopt, 1, true, std::nullopt, std::nullopt,
                                     std::nullopt, false, std::nullopt, std::nullopt);
    x11.updateRuntimeStatus(report, developer(), false);
    EXPECT_EQ(x11.row(StatusMenuRow::accessibility)->text(), QStringLiteral("Window Manager: not found"));
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the tooltip begins with this text.
    EXPECT_EQ(x11.toolTip().rfind("Window Manager: not found", 0), 0u);
}

// The tray's colours are not the application's: whatever appearance the application is forced into, the icon
// stands out on a light panel and on a dark one.
TEST_F(StatusItemControllerTests, TheTrayIconStandsOutOnLightAndDarkPanels) {
    // The palette belongs to the whole application, so it is put back at the end for later tests.
    // The checks in the loop are EXPECT, since an ASSERT would return early and skip that step.
    const QPalette previous = QApplication::palette();
    for (const auto appearance : {AppAppearanceOverride::dark, AppAppearanceOverride::highContrastLight}) {
        // Set before the controller is made, so an icon that took its colour from the
        // application's palette would be drawn with the forced one and fail on one of the panels.
        QApplication::setPalette(AppAppearance::palette(appearance));
        StatusItemController tray({executor, [] { return true; }, [](const std::string&, const std::string&) {}});
        tray.configure(AppSettings::defaults(), false, true, false, WindowEngineStatus::ready(), {});
        const QIcon icon = tray.statusItem()->icon();
        for (const int pixels : {18, 36}) {
            for (const QColor panel : {QColor(0xf2, 0xf2, 0xf2), QColor(0x20, 0x20, 0x20)}) {
                QImage shown(pixels, pixels, QImage::Format_ARGB32);
                shown.fill(panel);
                {
                    // The inner block ends the painter before the pixels are read. The ratio of
                    // 1.0 asks for a pixmap in real pixels, so it covers the image exactly.
                    QPainter painter(&shown);
                    painter.drawPixmap(0, 0, icon.pixmap(QSize(pixels, pixels), 1.0));
                }
                int standingOut = 0;
                for (int y = 0; y < pixels; ++y)
                    for (int x = 0; x < pixels; ++x)
                        standingOut += PanelColors::contrastRatio(QColor(shown.pixel(x, y)), panel) >= 3 ? 1 : 0;
                // At least an eighth of the square must reach a contrast of 3 against the panel:
                // 324 / 8 = 40 pixels at 18 px, and 1296 / 8 = 162 at 36 px.
                EXPECT_GE(standingOut, pixels * pixels / 8)
                    << static_cast<int>(appearance) << " at " << pixels << " px on " << panel.name().toStdString();
            }
        }
    }
    QApplication::setPalette(previous);
}

TEST_F(StatusItemControllerTests, WithoutATrayOneWarningAndAfterFiveSecondsOneMessage) {
    trayAvailable = false;
    // Made before the first configure, which is the call that logs; two configures without a tray
    // must still give a single entry.
    ScopedLogCapture log;
    configure(AppSettings::defaults());
    configure(AppSettings::defaults());
    EXPECT_EQ(log.sink().entries().size(), 1U);
    // The two steps close in on the limit from both sides: nothing at 4.9 seconds, the message by
    // 5.1.
    executor->advance(4.9);
    EXPECT_TRUE(feedback.empty());
    executor->advance(0.2);
    ASSERT_EQ(feedback.size(), 1U);
    EXPECT_EQ(feedback[0].first, "Vindrel Is Running");
    EXPECT_EQ(feedback[0].second, "No system tray was found. Start Vindrel again to open Settings.");
    // At 15.1 seconds there is still one message, so it is not repeated and the second configure
    // did not queue another.
    executor->advance(10);
    EXPECT_EQ(feedback.size(), 1U);
}

TEST_F(StatusItemControllerTests, ATrayThatStartsWithinFiveSecondsNeedsNoMessage) {
    trayAvailable = false;
    configure(AppSettings::defaults());
    // Changed after configure has already found no tray: the message can stay away only if the
    // tray is asked for again when the wait ends.
    trayAvailable = true;
    executor->advance(6);
    EXPECT_TRUE(feedback.empty());
}

TEST(StatusItemIconTests, TheIconMatchesItsGoldenImagesAtOneAndTwoTimes) {
    for (const int pixels : {18, 36}) {
        const QImage drawn = StatusItemController::renderIcon(pixels, Qt::black);
        // With the variable set, the stored image is overwritten before it is loaded, so such a
        // run records new images instead of checking the old ones. The folder must exist, as save
        // does not create it.
        if (qEnvironmentVariableIsSet("VINDREL_UPDATE_GOLDEN")) drawn.save(goldenPath(pixels));
        QImage golden(goldenPath(pixels));
        ASSERT_FALSE(golden.isNull()) << goldenPath(pixels).toStdString();
        // A loaded file may have another pixel format than the drawn image. The size is checked
        // next, because reading a pixel outside an image is invalid.
        golden = golden.convertToFormat(drawn.format());
        ASSERT_EQ(golden.size(), drawn.size());
        // Only alpha is compared, with a tolerance of 2 steps in 255 for rounding: 200 against 202
        // counts as equal, 200 against 203 as differing.
        int differing = 0;
        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x)
                if (qAbs(qAlpha(golden.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 2) ++differing;
        EXPECT_EQ(differing, 0) << pixels << " px";
    }
    // Drawn in the colour asked for: the theme's text colour.
    const QImage white = StatusItemController::renderIcon(18, Qt::white);
    // Only fully opaque pixels are tested for colour, so a blank image would pass the loop
    // unnoticed; this flag makes it fail.
    bool anyInk = false;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (qAlpha(white.pixel(x, y)) == 255) {
                anyInk = true;
                EXPECT_EQ(QColor(white.pixel(x, y)), QColor(Qt::white));
            }
    EXPECT_TRUE(anyInk);
}
