/*
 * Checks the window context menu and the alerts for quitting and for errors. Most alert tests pass
 * a ScriptedAlertPresenter, which records each AlertRequest and returns a preset button index, so
 * no window opens. One test uses MessageBoxAlertPresenter and has to arm a MessageBoxAnswer first,
 * because the alert call blocks until the box is answered. A refused quit comes back as a
 * cancellation result, and std::nullopt means that the action may go ahead.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Panels/Shared/WindowActionConfirmationAlert.hpp"
#include "VindrelApp/Panels/Shared/WindowListContextMenu.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"
#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"

using namespace vindrel;
using qt_test_support::ScriptedAlertPresenter;

namespace {

WindowItem itemOf(std::string applicationName) {
    WindowItem item;
    item.applicationName = std::move(applicationName);
    item.title = "Document";
    return item;
}

}  // namespace

TEST(WindowListContextMenuTests, OrderShortcutsAndData) {
    QObject target;
    // Activation and the other actions arrive through separate callbacks, so each has its own
    // list; a command sent to the wrong callback spoils both comparisons at the end.
    std::vector<QString> activated;
    std::vector<QString> acted;
    auto menu = WindowListContextMenu::make(
        target, [&](QAction& chosen) { activated.push_back(chosen.data().toString()); },
        [&](QAction& chosen) { acted.push_back(chosen.data().toString()); }, x11::hostPlatformDescription().shortcutNaming);
    const QList<QAction*> actions = menu->actions();
    // Stops here on a different count, since the loop uses the menu's index to read the table of
    // expected rows.
    ASSERT_EQ(actions.size(), 6);
    struct Row {
        const char* title;
        const char* shortcut;
        const char* shown;
        const char* data;
    };
    // The key sequence is Qt's (Super is its Meta); the menu's column names the keys as the rest of the application.
    const std::vector<Row> expected{{"Activate Window", "Return", "Return", "activate-window"},
                                    {"", "", "", ""},
                                    {"Close Window", "Meta+Backspace", "Super+Backspace", "close"},
                                    {"Minimize Window", "Meta+M", "Super+M", "minimize"},
                                    {"Hide App", "Meta+H", "Super+H", "hide-application"},
                                    {"Quit App\u2026", "Meta+Q", "Super+Q", "quit-application"}};
    for (int index = 0; index < actions.size(); ++index) {
        const Row& row = expected[static_cast<std::size_t>(index)];
        QAction* action = actions[index];
        EXPECT_EQ(action->isSeparator(), index == 1) << index;
        // A separator has no text, while the comparison below would expect a lone tab for its
        // empty row.
        if (index == 1) continue;
        // Qt draws what follows a tab in a menu text as the shortcut column, so the user sees the
        // platform's key name: row 2 reads Close Window, a tab, then Super+Backspace.
        EXPECT_EQ(action->text(), QString::fromUtf8(row.title) + QLatin1Char('\t') + QString::fromUtf8(row.shown)) << index;
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(row.shortcut)) << index;
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        EXPECT_EQ(action->data().toString(), QString::fromUtf8(row.data)) << index;
        // Triggers each command once in menu order, which fixes the order of both lists checked
        // after the loop.
        action->trigger();
    }
    EXPECT_EQ(activated, (std::vector<QString>{QStringLiteral("activate-window")}));
    EXPECT_EQ(acted, (std::vector<QString>{QStringLiteral("close"), QStringLiteral("minimize"),
                                           QStringLiteral("hide-application"), QStringLiteral("quit-application")}));
}

TEST(WindowActionConfirmationAlertTests, OnlyQuittingAsks) {
    ScriptedAlertPresenter alerts;
    for (WindowAction action : {WindowAction::close, WindowAction::minimize, WindowAction::hideApplication}) {
        EXPECT_EQ(WindowActionConfirmationAlert::cancellationIfDenied(action, itemOf("Editor"), alerts), std::nullopt);
    }
    // Consent is given without a request, so the presenter's answer plays no part for these three
    // actions.
    EXPECT_TRUE(alerts.requests.empty());

    // The answer is an index into buttonTitles: 1 is Quit Editor and lets the action through, 0 is
    // Cancel.
    alerts.answer = 1;
    EXPECT_EQ(WindowActionConfirmationAlert::cancellationIfDenied(WindowAction::quitApplication, itemOf("Editor"), alerts),
              std::nullopt);
    ASSERT_EQ(alerts.requests.size(), 1U);
    const AlertRequest& request = alerts.requests.front();
    EXPECT_EQ(request.style, AlertStyle::warning);
    EXPECT_EQ(request.messageText, QStringLiteral("Quit Editor?"));
    EXPECT_EQ(request.informativeText, QStringLiteral("This will ask Editor to quit. Unsaved changes in that app may be lost."));
    EXPECT_EQ(request.buttonTitles, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Quit Editor")}));
    // The default and the escape button are both index 0, so Return and Escape each cancel.
    EXPECT_EQ(request.defaultButton, 0);
    EXPECT_EQ(request.escapeButton, 0);

    // Index 0 is Cancel, and the empty optional is an alert that ended without a button; both must
    // count as a refusal.
    for (std::optional<int> answer : {std::optional<int>(0), std::optional<int>()}) {
        alerts.answer = answer;
        const auto declined =
            WindowActionConfirmationAlert::cancellationIfDenied(WindowAction::quitApplication, itemOf("Editor"), alerts);
        ASSERT_TRUE(declined.has_value());
        EXPECT_EQ(declined->cancellationMessage, "Quit canceled.");
    }
}

// A name made only of whitespace counts as missing. The question then says "this app" and the
// button "App", so neither has a gap where the name belongs.
TEST(WindowActionConfirmationAlertTests, ABlankNameIsThisApp) {
    ScriptedAlertPresenter alerts;
    alerts.answer = 0;
    WindowActionConfirmationAlert::cancellationIfDenied(WindowAction::quitApplication, itemOf(" \n\t"), alerts);
    ASSERT_EQ(alerts.requests.size(), 1U);
    EXPECT_EQ(alerts.requests[0].messageText, QStringLiteral("Quit this app?"));
    EXPECT_EQ(alerts.requests[0].buttonTitles.at(1), QStringLiteral("Quit App"));
}

namespace {

// Answers the message box that the next alert opens: records what it shows, then presses `key`.
struct MessageBoxAnswer {
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    bool sawBox = false;

    void pressWhenShown(Qt::Key key) {
        // The caller is blocked once the modal box is up, so the zero timer has to fire from the
        // event loop that the box runs. It captures this, so the object must stay alive until the
        // box has been answered.
        QTimer::singleShot(0, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                // The box may not be up yet on this turn.
                pressWhenShown(key);
                return;
            }
            sawBox = true;
            title = box->windowTitle();
            text = box->text();
            informativeText = box->informativeText();
            for (QAbstractButton* button : box->buttons()) buttons.append(button->text());
            // Comes last because the key ends the box, and the texts above are read while it is
            // still the active one.
            QTest::keyClick(box, key);
        });
    }
};

}  // namespace

TEST(WindowActionConfirmationAlertTests, ReturnPicksCancelInTheRealAlertAndHostileNamesStayLiteral) {
    MessageBoxAlertPresenter alerts;
    MessageBoxAnswer answer;
    // Must precede the alert: cancellationIfDenied() returns only after the box has closed.
    answer.pressWhenShown(Qt::Key_Return);
    const auto declined = WindowActionConfirmationAlert::cancellationIfDenied(
        WindowAction::quitApplication, itemOf(qt_test_support::hostileText()), alerts);
    ASSERT_TRUE(answer.sawBox);
    EXPECT_EQ(answer.title, QStringLiteral("Vindrel"));
    ASSERT_TRUE(declined.has_value()) << "Return answers with Cancel";
    EXPECT_EQ(declined->cancellationMessage, "Quit canceled.");
    // The name must appear with its angle brackets turned into entities, since a message box can
    // render these two texts as rich text.
    for (const QString& shown : {answer.text, answer.informativeText}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("<a "))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("<img"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("&lt;a href=\"file:///etc/passwd\"&gt;x&lt;/a&gt;"))) << shown.toStdString();
    }
    ASSERT_EQ(answer.buttons.size(), 2);
    EXPECT_EQ(answer.buttons[0], QStringLiteral("Cancel"));
    // A button caption is plain text, so the name stands there as given; escaping it would show
    // the entities to the user.
    EXPECT_EQ(answer.buttons[1], QStringLiteral("Quit ") + QString::fromUtf8(qt_test_support::hostileText()));
}

// The arguments come as message, then title, and trade places in the alert: the title becomes the
// headline and the message the informative text below it.
TEST(WindowListErrorAlertTests, OneOkButtonWithTheTitleAsMessage) {
    ScriptedAlertPresenter alerts;
    WindowListErrorAlert::show("Could not open Accessibility settings.", "Could Not Open System Settings", alerts);
    ASSERT_EQ(alerts.requests.size(), 1U);
    EXPECT_EQ(alerts.requests[0].messageText, QStringLiteral("Could Not Open System Settings"));
    EXPECT_EQ(alerts.requests[0].informativeText, QStringLiteral("Could not open Accessibility settings."));
    EXPECT_EQ(alerts.requests[0].buttonTitles, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(alerts.requests[0].style, AlertStyle::warning);
}
