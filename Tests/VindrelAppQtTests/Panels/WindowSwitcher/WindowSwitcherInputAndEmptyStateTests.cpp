/*
 * Drives the switcher's controller through its input coordinator, its search field and its empty
 * state. A test starts a session with refreshAndFocus() in some mode, then calls a handler
 * directly or clicks keys in the field, and checks the query, the selected row, the host window
 * and what the doubles recorded. The boolean result of a key handler matters as much as its
 * effect: true means the key was consumed. The lists update without settle(), which is needed only
 * where an activation has to reach the registry. The last test builds its own controller with the
 * X11 host description and a scripted window manager check.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"

namespace vindrel {
namespace {

using qt_test_support::numberedWindows;
using qt_test_support::SwitcherControllerHarness;
using test_support::readySnapshot;

const RecentPanelScope allWindows = RecentPanelScope::allWindows(std::nullopt);

// Events are built here because handleKeyDown() is called directly, whichever widget has the
// focus. Without a text argument the key carries no character to type.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

// Starts with five windows, "Window 1" to "Window 5", and a visible host, so that hiding it can be
// observed. Rows count from zero, so the last one is 4.
struct InputTests : ::testing::Test {
    InputTests() {
        harness.publish(numberedWindows(5));
        harness.host.show();
    }
    WindowSwitcherInputCoordinator& input() { return harness.controller->inputCoordinator(); }
    QString query() const { return harness.view().searchField().text(); }
    std::int64_t selected() const { return harness.view().tableView().selectedRow(); }

    SwitcherControllerHarness harness;
    // These references bind to parts of harness, so they have to be declared after it. They would
    // dangle if a test replaced harness.controller.
    WindowSwitcherViewController& controller = *harness.controller;
    test_support::ScriptedWindowListRegistry& registry = *harness.registry;
};

TEST_F(InputTests, SuperWClosesThePanelInEveryMode) {
    for (const WindowSwitcherMode& mode : {WindowSwitcherMode::search(), WindowSwitcherMode::recent(allWindows),
                                           WindowSwitcherMode::recentHold(allWindows)}) {
        // Closing in the previous round hid the host and ended the session, so each round starts a
        // session and shows the host again.
        controller.refreshAndFocus(mode);
        harness.host.show();
        EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_W, Qt::MetaModifier)));
        EXPECT_FALSE(harness.host.isVisible());
        // Closing also gives the registry session back; hiding the window alone would leave it
        // open.
        EXPECT_EQ(registry.openSessions, 0);
    }
    // Control-Super-W is no close shortcut.
    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.host.show();
    // The extra modifier makes it a different key: it is reported as not handled, and the panel
    // stays.
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_W, Qt::MetaModifier | Qt::ControlModifier)));
    EXPECT_TRUE(harness.host.isVisible());
}

TEST_F(InputTests, SuperRRefreshesInEveryModeAndFocusKeysOnlyInSearch) {
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_R, Qt::MetaModifier)));
    // The assertion guards the index below, which would be out of range if no refresh had been
    // recorded.
    ASSERT_EQ(registry.refreshes.size(), 1U);
    EXPECT_EQ(registry.refreshes[0].reason, WindowListRegistry::RefreshReason::manual);
    // A recent list has no query to edit, so the keys that focus or select it are left unhandled.
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_L, Qt::MetaModifier)));
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_A, Qt::MetaModifier)));

    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.type("win");
    // Focus moves to the list first, so Super-A has to reach the field's text from outside the
    // field.
    harness.view().tableView().setFocus();
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_A, Qt::MetaModifier)));
    EXPECT_EQ(harness.view().searchField().selectedText(), QStringLiteral("win"));
}

TEST_F(InputTests, AListKeyIsTakenBeforeTheCancelShortcut) {
    std::vector<std::string> cancels;
    // A recent session hands cancelling over to this callback, and the test counts how often it
    // runs.
    controller.requestCancelSwitcherSession = [&] { cancels.push_back("cancel"); };
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    // Down moves the selection from row 0 to row 1 and is consumed there, so the cancel callback
    // does not run.
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_Down)));
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(cancels.empty());
    // Escape with Shift held is still the cancel key in this mode.
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_Escape, Qt::ShiftModifier)));
    EXPECT_EQ(cancels.size(), 1U);

    // Escape in search closes the window instead.
    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.host.show();
    controller.cancelOperation();
    EXPECT_FALSE(harness.host.isVisible());
}

TEST_F(InputTests, EditingTheQueryFromTheList) {
    controller.refreshAndFocus(WindowSwitcherMode::search());
    // With the focus on the list, characters reach the query only through the key handler.
    harness.view().tableView().setFocus();
    // A bare W is text, while the same key with Super closes the panel. The characters are
    // appended with their case kept, so the cursor ends at 2.
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"))));
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_I, Qt::ShiftModifier, QStringLiteral("I"))));
    EXPECT_EQ(query(), QStringLiteral("wI"));
    EXPECT_EQ(harness.view().searchField().cursorPosition(), 2);
    // Control-X arrives with a control character as its text, which must not end up in the query.
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"))));

    harness.view().searchField().setText(QStringLiteral("new window"));
    // Alt-Backspace removes the last word together with the space before it, so "new window"
    // becomes "new".
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_Backspace, Qt::AltModifier)));
    EXPECT_EQ(query(), QStringLiteral("new"));
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_Backspace, Qt::ShiftModifier)));
    EXPECT_EQ(query(), QStringLiteral("new"));
    harness.view().searchField().clear();
    // With nothing to delete, Backspace is reported as not handled.
    EXPECT_FALSE(input().handleKeyDown(press(Qt::Key_Backspace)));

    // Pasting appends the cleaned clipboard; blank text is consumed without change.
    harness.pasteboard->clipboard = " \n\t ";
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_V, Qt::MetaModifier)));
    EXPECT_EQ(query(), QString());
    // The line break and the space after it become one space, giving "Window 3", which matches a
    // single title.
    harness.pasteboard->clipboard = "Window\n 3";
    EXPECT_TRUE(input().handleKeyDown(press(Qt::Key_V, Qt::MetaModifier)));
    EXPECT_EQ(query(), QStringLiteral("Window 3"));
    EXPECT_EQ(harness.resultTitles(), std::vector<std::string>{"Window 3"});
}

TEST_F(InputTests, EveryPastePathOfTheFieldReplacesItsSelectionWithCleanedText) {
    controller.refreshAndFocus(WindowSwitcherMode::search());
    SearchCommandField& field = harness.view().searchField();
    // Position 7 is the last character of "Window 9", so a paste replaces just the digit. No
    // window has that number, so a match afterwards comes from the pasted text.
    const auto selectMiddle = [&] {
        field.setText(QStringLiteral("Window 9"));
        field.setSelection(7, 1);
    };
    // The trailing line break is cleaned away, so "2" replaces "9" and the cursor ends behind it
    // at 8.
    harness.pasteboard->clipboard = "2\n";
    selectMiddle();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("Window 2"));
    EXPECT_EQ(field.cursorPosition(), 8);
    EXPECT_EQ(harness.resultTitles(), std::vector<std::string>{"Window 2"});

    harness.pasteboard->clipboard = "4";
    selectMiddle();
    QTest::keyClick(&field, Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(field.text(), QStringLiteral("Window 4"));

    // The menu's item is enabled by what the system clipboard holds.
    harness.pasteboard->clipboard = "5";
    // Both clipboards are set: the system one enables the menu item, and the scripted one is where
    // the controller's paste takes its text.
    QGuiApplication::clipboard()->setText(QStringLiteral("5"));
    selectMiddle();
    // The test owns the menu and deletes it through the pointer.
    std::unique_ptr<QMenu> menu(field.makeContextMenu());
    // Qt may append the shortcut to the item's text, so only the beginning is compared, in Qt's
    // own translation.
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLineEdit::tr("&Paste"))) action->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("Window 5"));

    // Blank text is consumed and changes nothing.
    harness.pasteboard->clipboard = "   ";
    selectMiddle();
    // True says that the paste was dealt with, so the caller must not paste by itself; the
    // selected "9" is still there.
    EXPECT_TRUE(input().pasteSearchTextIntoField());
    EXPECT_EQ(field.text(), QStringLiteral("Window 9"));
}

TEST_F(InputTests, FieldCommandsMoveAndActivateTheSelection) {
    controller.refreshAndFocus(WindowSwitcherMode::search());
    SearchCommandField& field = harness.view().searchField();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Tab);
    EXPECT_EQ(selected(), 1);
    QTest::keyClick(&field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(selected(), 0);
    // Control-End goes to the last of the five rows, and the command below goes back to the first.
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(selected(), 4);
    EXPECT_TRUE(controller.doCommandBy(SearchFieldCommand::moveToBeginningOfDocument));
    EXPECT_EQ(selected(), 0);
    // Activation starts asynchronously, so the registry sees its "begin" only after settle() has
    // run the queued work.
    EXPECT_TRUE(controller.doCommandBy(SearchFieldCommand::insertNewline));
    harness.settle();
    EXPECT_EQ(registry.count("begin"), 1U);
}

TEST_F(InputTests, TheHoldReleaseIsJudgedAgainstTheScopesShortcut) {
    AppSettings settings = AppSettings::defaults();
    settings.switcherHotkeyDescription = "Command-Tab";
    settings.switcherReverseHotkeyDescription = "Option-Backtick";
    // Saved before the sessions below start, since the release is judged against the shortcuts in
    // the settings.
    harness.settings->save(settings, false);
    // Both release events report Super and Alt as held, so only the released key tells them apart.
    const QKeyEvent superUp(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier | Qt::AltModifier);
    const QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::MetaModifier | Qt::AltModifier);

    // A session on the frontmost application belongs to the reverse shortcut. That one is
    // "Option-Backtick" here, so releasing Alt ends the hold and releasing Super does not.
    controller.refreshAndFocus(WindowSwitcherMode::recentHold(RecentPanelScope::frontmostApplication(100, "App", std::nullopt)));
    EXPECT_FALSE(input().holdShortcutReleased(superUp));
    EXPECT_TRUE(input().holdShortcutReleased(altUp));

    // The list of all windows belongs to "Command-Tab", so the two answers swap.
    controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
    EXPECT_TRUE(input().holdShortcutReleased(superUp));
    EXPECT_FALSE(input().holdShortcutReleased(altUp));
    // The release is committed through the check, once.
    EXPECT_TRUE(controller.flagsChanged(superUp));
    EXPECT_TRUE(controller.flagsChanged(superUp));
    harness.settle();
    EXPECT_EQ(registry.count("begin"), 1U);

    controller.refreshAndFocus(WindowSwitcherMode::search());
    // A search session is not held open by a key, so the same release is left to others.
    EXPECT_FALSE(controller.flagsChanged(superUp));
}

TEST_F(InputTests, TheContextMenuIsOfferedOnlyForListedRows) {
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    WindowResultTableView& table = harness.view().tableView();
    // Five windows fill rows 0 to 4, so 5 is the first row past the end and -1 stands for no row.
    EXPECT_NE(table.menuForRow(0), nullptr);
    EXPECT_EQ(table.menuForRow(5), nullptr);
    EXPECT_EQ(table.menuForRow(-1), nullptr);
}

// Adds a reading of the empty state's buttons to the same five-window setup.
struct EmptyStateTests : InputTests {
    std::vector<QString> shownButtons() const {
        std::vector<QString> titles;
        const WindowListEmptyStateView& view = harness.view().emptyStateView();
        // Primary button first, so index 1 is the secondary one when both are shown. isHidden()
        // tells whether the button itself was hidden, whatever the state of its parents.
        for (const QPushButton* button : {&view.actionButton(), &view.secondaryActionButton()})
            if (!button->isHidden()) titles.push_back(button->text());
        return titles;
    }
};

TEST_F(EmptyStateTests, OneButtonPerActionAndTwoForTheStoppedEngine) {
    const WindowListEmptyStateView& view = harness.view().emptyStateView();
    // A query without a match offers to clear it; the button clears and searches again.
    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.type("zzz");
    ASSERT_FALSE(view.isHidden());
    ASSERT_EQ(shownButtons().size(), 1U);
    // The handler is called directly instead of clicking the button. The cleared query matches all
    // five windows again, so the empty state goes away.
    view.actionHandler();
    EXPECT_TRUE(harness.view().searchField().text().isEmpty());
    EXPECT_TRUE(view.isHidden());

    // The stopped engine: retry, and the support summary beside it.
    WindowIndexSnapshot stopped = readySnapshot({});
    stopped.windowEngineStatus = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::connectionFailed);
    // Assigned without publishing, so a new session is started below to take it up.
    registry.snapshot = stopped;
    controller.prepareForDismissal();
    controller.refreshAndFocus(WindowSwitcherMode::search());
    const auto buttons = shownButtons();
    // The assertion comes before buttons[1] is read, which needs two entries.
    ASSERT_EQ(buttons.size(), 2U);
    EXPECT_EQ(buttons[1], QStringLiteral("Copy Support Summary"));
    EXPECT_EQ(view.secondaryActionButton().toolTip(), QStringLiteral("Open runtime diagnostics."));
    int copies = 0;
    controller.requestCopySupportSummary = [&] { ++copies; };
    // The primary action retries the engine through the registry, and the secondary one calls the
    // controller's callback; both counters must end at 1.
    view.actionHandler();
    view.secondaryActionHandler();
    EXPECT_EQ(registry.engineRetries, 1);
    EXPECT_EQ(copies, 1);

    // An empty current-application list offers the recent windows.
    registry.snapshot = readySnapshot(numberedWindows(2));
    controller.prepareForDismissal();
    // The two windows belong to pids 100 and 101, so a session limited to pid 555 lists nothing
    // even though windows exist.
    controller.refreshAndFocus(WindowSwitcherMode::recent(RecentPanelScope::frontmostApplication(555, "Empty", 1)));
    ASSERT_TRUE(view.actionHandler);
    view.actionHandler();
    // The scope's display is unknown to the list, and nothing is under the pointer.
    EXPECT_EQ(controller.state().mode, WindowSwitcherMode::recent(RecentPanelScope::allWindows(std::nullopt)));

    // With results the view hides.
    EXPECT_EQ(harness.resultTitles().size(), 2U);
    EXPECT_TRUE(view.isHidden());
}

TEST_F(EmptyStateTests, AccessibilitySettingsThatCannotOpenAreExplained) {
    WindowIndexSnapshot untrusted = readySnapshot({});
    untrusted.accessibilityTrusted = false;
    registry.snapshot = untrusted;
    // The scripted opener now reports failure, which the controller has to turn into an alert.
    harness.openerResult = false;
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    const WindowListEmptyStateView& view = harness.view().emptyStateView();
    // An empty std::function throws when it is called, so the test stops here if no action was
    // set.
    ASSERT_TRUE(view.actionHandler);
    view.actionHandler();
    ASSERT_EQ(harness.alerts->requests.size(), 1U);
    EXPECT_EQ(harness.alerts->requests[0].messageText, QStringLiteral("Could Not Open System Settings"));
}

// No settings page grants window access on X11: the toolbar button and the empty state check for the window manager
// again, in the words of the welcome window, the settings and the tray menu, and never try to open settings.
TEST(WindowAccessActionTests, WithoutASettingsPageTheToolbarAndTheEmptyStateCheckForTheWindowManager) {
    // No controller yet, because the host description and the access check have to be in the
    // dependencies before it is built.
    SwitcherControllerHarness harness(false);
    WindowSwitcherViewController::Dependencies dependencies = harness.makeDependencies();
    dependencies.host = x11::hostPlatformDescription();
    bool found = false;
    int checks = 0;
    // Captures by reference, so changing found later changes the answer of the controller that
    // already exists.
    dependencies.checkWindowAccess = [&] {
        ++checks;
        return found;
    };
    // This root view is not laid out in host, so the test reads texts and calls handlers instead
    // of checking what is visible.
    harness.controller = std::make_unique<WindowSwitcherViewController>(harness.settings, harness.registry, dependencies);
    WindowIndexSnapshot untrusted = readySnapshot({});
    untrusted.accessibilityTrusted = false;
    harness.registry->snapshot = untrusted;
    harness.controller->refreshAndFocus(WindowSwitcherMode::recent(allWindows));

    const WindowListEmptyStateView& view = harness.view().emptyStateView();
    const QString check = QStringLiteral("Check for Window Manager Again");
    EXPECT_EQ(view.actionButton().text(), check);
    const PanelToolbarButtonControl& button = harness.view().accessibilityButton();
    EXPECT_EQ(button.accessibleName(), check);
    EXPECT_TRUE(button.toolTip().contains(check)) << button.toolTip().toStdString();

    // Still none: each says so, as the settings do.
    ASSERT_TRUE(view.actionHandler);
    view.actionHandler();
    // The second way to the same check: the empty state and the toolbar each run it once and each
    // raise an alert, which makes two of both.
    harness.controller->openAccessibilitySettingsFromToolbar();
    EXPECT_EQ(checks, 2);
    ASSERT_EQ(harness.alerts->requests.size(), 2U);
    for (const auto& request : harness.alerts->requests) {
        EXPECT_EQ(request.messageText, QStringLiteral("Window Manager: not found"));
        EXPECT_EQ(request.informativeText, QStringLiteral("No window manager is running yet."));
    }
    // Found: nothing to say, the list fills in as the registry notices.
    found = true;
    view.actionHandler();
    harness.controller->openAccessibilitySettingsFromToolbar();
    // Two more checks ran, but a successful one raises no alert, so the number of requests stays
    // at 2.
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(harness.alerts->requests.size(), 2U);
    // makeDependencies() did supply a way to open settings, so zero calls show that it was left
    // unused on this host.
    EXPECT_EQ(harness.openerCalls, 0);
}

}  // namespace
}  // namespace vindrel
