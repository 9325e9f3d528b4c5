/*
 * Feeds stored settings into a shortcuts pane with apply, works its checkbox, recorders, buttons
 * and segments as a user would, and reads back labels, tooltips and getters. A counter on onChange
 * separates the two directions: loading settings stays silent, while a user's edit reports once.
 * The status line carries refusals in red and advice in orange, worded by the key naming set on
 * the pane. Naming and desktop facts are set before apply, so the text under test is built with
 * them in place.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"
#include "VindrelApp/Settings/SettingsShortcutsPane.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"

using namespace vindrel;
using namespace vindrel::settings_test_support;

namespace {

// The two texts share a type, so a swapped pair would still compile: the recent-windows shortcut
// comes first, the reverse one second. Fields not set here keep the defaults of AppSettings.
AppSettings withShortcuts(bool enabled, std::string recent, std::string reverse) {
    AppSettings settings;
    settings.keyboardShortcutsEnabled = enabled;
    settings.switcherHotkeyDescription = std::move(recent);
    settings.switcherReverseHotkeyDescription = std::move(reverse);
    return settings;
}

QColor statusColor(const SettingsShortcutsPane& pane) {
    return pane.statusLabel().palette().color(QPalette::WindowText);
}

}  // namespace

// One pane serves all five rows, so each apply also has to undo the row before it: the last row
// expects a hidden orange line and no error straight after the red one.
TEST(SettingsShortcutsPaneTests, RedRefusalsOrangeAdviceAndWhenEachShows) {
    SettingsShortcutsPane pane;
    int changes = 0;
    pane.onChange = [&] { ++changes; };
    struct Case {
        AppSettings settings;
        bool visible;
        QColor color;
        std::string text;
    };
    const std::vector<Case> cases{
        // Defaults: no advice at all.
        {withShortcuts(true, "Command-Tab", "Command-Backtick"), false, PanelColors::orange(),
         "Recommended shortcuts are selected."},
        {withShortcuts(true, "Control-Space", "Option-Backtick"), true, PanelColors::orange(),
         "\u2303Space replaces the input method shortcut for switching input sources."},
        {withShortcuts(true, "Option-Space", "Option-Backtick"), false, PanelColors::orange(),
         "Recommended shortcuts are selected."},
        // A refused pair is red even where the advisor would have warned.
        {withShortcuts(true, "Control-Space", "Control-Space"), true, PanelColors::red(), ""},
        // Shortcuts off: broken texts do not block saving, and there is no advice.
        {withShortcuts(false, "Control-Space", "Control-Space"), false, PanelColors::orange(),
         "Recommended shortcuts are selected."},
    };
    for (const Case& testCase : cases) {
        pane.apply(testCase.settings);
        // The pane is never shown here, so isVisible would be false in every row; isHidden tells
        // whether the label itself was hidden.
        EXPECT_EQ(!pane.statusLabel().isHidden(), testCase.visible) << testCase.settings.switcherHotkeyDescription;
        EXPECT_EQ(statusColor(pane), testCase.color) << testCase.settings.switcherHotkeyDescription;
        const auto error = pane.currentValidationError();
        // Red goes with a validation error whose message is the whole label text, orange with no
        // error. Orange text is compared even when the line is hidden, so a hidden label must
        // still hold the recommended wording.
        if (testCase.color == PanelColors::red()) {
            ASSERT_TRUE(error.has_value());
            // Named as the recorders name the keys.
            EXPECT_EQ(pane.statusLabel().text().toStdString(), error->userMessage(pane.shortcutNaming()));
        } else {
            EXPECT_FALSE(error.has_value());
            EXPECT_EQ(pane.statusLabel().text().toStdString(), testCase.text);
        }
    }
    // Five loads and no edit: if apply echoed back through onChange, an owner that saves on change
    // would save what it had just loaded.
    EXPECT_EQ(changes, 0);
}

// The button's state depends on the pair alone: Command-Tab with Command-Backtick greys it out
// whether the checkbox is on or off, and Option-Space with Option-Backtick enables it in both
// cases.
TEST(SettingsShortcutsPaneTests, DefaultsButtonIgnoresTheCheckboxAndRestoresOnlyTheShortcuts) {
    SettingsShortcutsPane pane;
    int changes = 0;
    pane.onChange = [&] { ++changes; };
    for (bool enabled : {true, false}) {
        pane.apply(withShortcuts(enabled, "Command-Tab", "Command-Backtick"));
        EXPECT_FALSE(pane.defaultsButton().isEnabled());
        EXPECT_EQ(pane.defaultsButton().toolTip().contains(QStringLiteral("Default shortcuts are already selected.")), true);
        pane.apply(withShortcuts(enabled, "Option-Space", "Option-Backtick"));
        EXPECT_TRUE(pane.defaultsButton().isEnabled());
        EXPECT_TRUE(pane.defaultsButton().toolTip().contains(QStringLiteral("Restore default shortcuts.")));
    }
    // The unticked box and the all-desktops scope give the click something it must not touch;
    // reloading the default settings wholesale would tick the box again and fail below.
    AppSettings settings = withShortcuts(false, "Option-Space", "Option-Backtick");
    settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    pane.apply(settings);
    pane.defaultsButton().click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pane.recentRecorder().shortcutDescription(), "Command-Tab");
    EXPECT_EQ(pane.reverseRecentRecorder().shortcutDescription(), "Command-Backtick");
    EXPECT_FALSE(pane.keyboardShortcutsEnabled());
    EXPECT_EQ(pane.selectedDesktopScope(), SwitcherDesktopScope::allDesktops);
    EXPECT_FALSE(pane.defaultsButton().isEnabled());
}

TEST(SettingsShortcutsPaneTests, TurningShortcutsOffDisablesTheRecordersAndEndsARecording) {
    RecordingNotices notices;
    SettingsShortcutsPane pane({}, notices.center);
    int changes = 0;
    pane.onChange = [&] { ++changes; };
    pane.apply(AppSettings());
    QWidget window;
    pane.view()->setParent(&window);
    showActive(window);
    pane.recentRecorder().click();
    ASSERT_TRUE(pane.recentRecorder().isRecording());
    pane.enabledButton().click();
    EXPECT_FALSE(pane.recentRecorder().isRecording());
    EXPECT_FALSE(pane.recentRecorder().isEnabled());
    EXPECT_FALSE(pane.reverseRecentRecorder().isEnabled());
    // One begin from the click on the recorder and one end from unticking the box: switching off
    // has to close the recording, or listeners would go on waiting for its end.
    EXPECT_EQ(notices.notices.size(), 2u);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(pane.recentRecorder().toolTip().contains(QStringLiteral("Turn on Enable global keyboard shortcuts")));
    pane.enabledButton().click();
    EXPECT_TRUE(pane.recentRecorder().isEnabled());
    EXPECT_TRUE(pane.recentRecorder().toolTip().contains(QStringLiteral("Shortcut for Recent Windows")));
    EXPECT_EQ(pane.recentRecorder().accessibleName(), QStringLiteral("Recent Windows shortcut"));
    // A recorded shortcut reaches the pane's owner once, with the status recomputed first.
    pane.reverseRecentRecorder().click();
    // Meta with Tab is recorded as Command-Tab, which the recent recorder already holds by
    // default, so the two collide and the pane reports an error. The count goes from 1 to 2 with
    // the second checkbox click and to 3 with this recording.
    QTest::keyClick(&pane.reverseRecentRecorder(), Qt::Key_Tab, Qt::MetaModifier);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(pane.currentValidationError().has_value());
    EXPECT_FALSE(pane.statusLabel().isHidden());
    // The window is declared after the pane and so is destroyed first, and a QWidget deletes its
    // children; detaching the view keeps it alive until the pane itself goes.
    pane.view()->setParent(nullptr);
}

TEST(SettingsShortcutsPaneTests, DesktopScopeSegmentsAndTheirFallback) {
    SettingsShortcutsPane pane;
    int changes = 0;
    pane.onChange = [&] { ++changes; };
    AppSettings settings;
    settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    pane.apply(settings);
    EXPECT_EQ(pane.desktopScopeControl().selectedSegment(), 1);
    EXPECT_EQ(pane.selectedDesktopScope(), SwitcherDesktopScope::allDesktops);
    EXPECT_EQ(pane.desktopScopeControl().segment(0).text(), QStringLiteral("Current Desktop"));
    // Segment 0 stands for the current desktop and 1 for all desktops. A value outside that pair,
    // such as -1 for no selection, reads as the current desktop instead of failing.
    for (int outside : {-1, 2, 7}) {
        pane.desktopScopeControl().setSelectedSegment(outside);
        EXPECT_EQ(pane.selectedDesktopScope(), SwitcherDesktopScope::currentDesktop) << outside;
    }
    pane.desktopScopeControl().segment(1).click();
    EXPECT_EQ(pane.selectedDesktopScope(), SwitcherDesktopScope::allDesktops);
    // Neither apply nor the three setSelectedSegment calls report; the single change comes from
    // the click.
    EXPECT_EQ(changes, 1);
}

// On X11 the recorders and the advice name the keys as the desktop does; the stored texts stay as written.
TEST(SettingsShortcutsPaneTests, RecordersAndAdviceUseTheDesktopsKeyNames) {
    SettingsShortcutsPane pane;
    pane.setShortcutNaming(x11::hostPlatformDescription().shortcutNaming);
    pane.apply(withShortcuts(true, "Control-Space", "Option-Backtick"));
    EXPECT_EQ(pane.recentRecorder().text(), QStringLiteral("Ctrl+Space"));
    EXPECT_EQ(pane.reverseRecentRecorder().text(), QStringLiteral("Alt+`"));
    EXPECT_EQ(pane.recentRecorder().shortcutDescription(), "Control-Space");
    EXPECT_EQ(pane.statusLabel().text(),
              QStringLiteral("Ctrl+Space replaces the input method shortcut for switching input sources."));
}

// A press that cannot be a shortcut says why beside the recorder (a bell alone says nothing where none sounds),
// naming the keys pressed as the desktop does; the line returns to the advice when the recording ends.
TEST(SettingsShortcutsPaneTests, ARefusedPressSaysWhyUntilTheRecordingEnds) {
    // The first four rows carry a modifier but a key other than Space, Tab or the backtick; the
    // last has an allowed key and no modifier, so its message says "alone".
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* pressed;
    } cases[] = {
        {Qt::Key_J, Qt::MetaModifier, "Super+J cannot be a global shortcut."},
        {Qt::Key_F1, Qt::MetaModifier, "Super+F1 cannot be a global shortcut."},
        {Qt::Key_Right, Qt::MetaModifier, "Super+Right cannot be a global shortcut."},
        {Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+J cannot be a global shortcut."},
        {Qt::Key_Tab, Qt::NoModifier, "Tab alone cannot be a global shortcut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        SettingsShortcutsPane pane;
        pane.setShortcutNaming(x11::hostPlatformDescription().shortcutNaming);
        pane.apply(withShortcuts(true, "Command-Tab", "Command-Backtick"));
        showActive(*pane.view());
        ShortcutRecorderControl& recorder = pane.recentRecorder();
        recorder.beep = [] {};
        recorder.click();
        ASSERT_TRUE(recorder.isRecording());
        QTest::keyClick(&recorder, c.key, c.modifiers);
        // A refusal leaves the recorder listening, so another combination can be tried without
        // clicking again.
        EXPECT_TRUE(recorder.isRecording());
        // Visibility is asked relative to the view, so the answer does not hang on whether the
        // window system has shown the window.
        EXPECT_TRUE(pane.statusLabel().isVisibleTo(pane.view()));
        EXPECT_EQ(pane.statusLabel().text().toStdString(),
                  std::string(c.pressed) + " Use Super/Alt/Ctrl/Shift with Space, Tab, or `.");
        EXPECT_EQ(statusColor(pane), PanelColors::red());
        QTest::keyClick(&recorder, Qt::Key_Escape);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(pane.statusLabel().isVisibleTo(pane.view())) << "the recommended pair raises no advice";
    }
}

// Under Mutter as shipped the advice names the overlay key and both switchers in both directions: shown whole,
// every command on a line of its own and never wrapped, with no period after it, and the promise that a freed
// shortcut is taken up without a restart.
TEST(SettingsShortcutsPaneTests, TheAdviceShowsWholeWithEachCommandOnALineOfItsOwn) {
    SettingsShortcutsPane pane;
    pane.setShortcutNaming(x11::hostPlatformDescription().shortcutNaming);
    // Fixed facts replace a query of the running desktop, so the expected wording holds on
    // whichever machine runs the test.
    pane.setDesktopShortcuts([] { return DesktopShortcutAdvisor::DesktopShortcutFacts{"Mutter", false, false, true}; });
    pane.apply(withShortcuts(true, "Command-Tab", "Command-Backtick"));
    const QStringList lines = pane.statusLabel().text().split(QLatin1Char('\n'));
    // Two blocks of four, one per shortcut: a sentence followed by its three commands. The
    // overlay-key command appears in both, so either block can be followed by itself.
    const QStringList expected{
        "Super+Tab never arrives: Mutter takes the Super key alone for the Activities overview, and keeps it for "
        "switching applications; free it with:",
        "gsettings set org.gnome.mutter overlay-key ''",
        "gsettings set org.gnome.desktop.wm.keybindings switch-applications \"['<Alt>Tab']\"",
        "gsettings set org.gnome.desktop.wm.keybindings switch-applications-backward \"['<Shift><Alt>Tab']\"",
        "Super+` never arrives: Mutter takes the Super key alone for the Activities overview, and keeps it for "
        "switching an application's windows; free it with:",
        "gsettings set org.gnome.mutter overlay-key ''",
        "gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\"",
        "gsettings set org.gnome.desktop.wm.keybindings switch-group-backward \"['<Shift><Alt>Above_Tab']\"",
    };
    // Eight expected lines plus the closing promise make nine. This is an ASSERT because the loop
    // below indexes lines by the size of expected and would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), expected.size() + 1) << pane.statusLabel().text().toStdString();
    for (qsizetype index = 0; index < expected.size(); ++index) EXPECT_EQ(lines[index], expected[index]);
    EXPECT_TRUE(lines.last().startsWith("Vindrel takes a shortcut up by itself once it is free")) << lines.last().toStdString();

    // In the settings window's width, nothing is cut: the label is as tall as its text needs and no command wraps.
    QWidget* page = pane.view();
    page->resize(640, 900);
    page->show();
    // Lets pending show and layout events run, as the label's width and height are final only once
    // the layout has been applied.
    QApplication::processEvents();
    const QLabel& label = pane.statusLabel();
    const QFontMetrics metrics(label.font());
    for (const auto& line : expected) {
        if (line.startsWith("gsettings")) {
            EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << line.toStdString();
        }
    }
    // With word wrap the needed height depends on the width; a lower label would cut off its last
    // lines.
    EXPECT_GE(label.height(), label.heightForWidth(label.width()));
    if (const char* folder = std::getenv("VINDREL_SCREENSHOTS")) page->grab().save(QString::fromUtf8(folder) + "/shortcuts-mutter.png");
}
