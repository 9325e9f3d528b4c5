/*
 * Checks the shared building blocks of the settings pages, then the Rules pane and the shortcut
 * summary rows built for them. The layout tests show real widgets and process events before
 * measuring, since geometry is settled only after layout has run. The others compare what a user
 * sees with what assistive technology is told, and separate user actions, which report through
 * callbacks, from changes made by code, which do not.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelApp/Settings/SettingsAccessibilityHiddenLabel.hpp"
#include "VindrelApp/Settings/SettingsDisclosureControl.hpp"
#include "VindrelApp/Settings/SettingsLayout.hpp"
#include "VindrelApp/Settings/SettingsRulesPane.hpp"
#include "VindrelApp/Settings/ShortcutSummaryRowView.hpp"
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"

using namespace vindrel;
using namespace vindrel::settings_test_support;

TEST(SettingsLayoutTests, PageSpacingWidthsAndAShortPageAtTheTop) {
    auto* narrow = new QPushButton(QStringLiteral("Narrow"));
    auto* wide = new QPushButton(QStringLiteral("Wide"));
    // The second list names the items stretched to the full page width; narrow is missing from it
    // and keeps its own size. The unique_ptr owns the page, and the page owns the buttons.
    std::unique_ptr<QScrollArea> page(SettingsLayout::page({narrow, wide}, {wide}));
    page->resize(600, 500);
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(narrow->geometry().topLeft(), QPoint(24, 18));
    // QRect::bottom is the last row inside the rectangle, so one is added before the gap of 16.
    EXPECT_EQ(wide->geometry().top(), narrow->geometry().bottom() + 1 + 16);
    // The page is 600 wide with 24 on each side, which leaves 552.
    EXPECT_EQ(wide->width(), 600 - 48);
    EXPECT_LT(narrow->width(), 200);
    // The content fills at least the viewport, so a short page keeps its spare room below the
    // controls.
    EXPECT_GE(page->widget()->height(), page->viewport()->height());
    // Tab goes from control to control: the page itself, which draws no focus, is no stop.
    page->activateWindow();
    narrow->setFocus();
    // Two steps lead from narrow to wide and back to narrow. If the page were a stop, one of them
    // would end on it instead.
    EXPECT_TRUE(page->focusNextPrevChild(true) && wide->hasFocus());
    EXPECT_TRUE(page->focusNextPrevChild(true) && narrow->hasFocus());

    // The text is repeated 40 times so that it cannot fit two lines, and the holder below is 900
    // wide so that the limit of 520 is what bounds the label.
    auto* helper = SettingsLayout::helperText(QString(QStringLiteral("A helper text that goes on. ")).repeated(40), 2);
    std::unique_ptr<QWidget> holder(SettingsLayout::section(QStringLiteral("Section"), {helper}));
    holder->resize(900, 200);
    holder->show();
    QApplication::processEvents();
    EXPECT_LE(helper->width(), 520);
    EXPECT_EQ(helper->visibleLines(helper->width()).size(), 2);
    EXPECT_TRUE(helper->isTruncated(helper->width()));
    EXPECT_TRUE(AccessibilityText::isHidden(*helper));

    auto* control = new QPushButton(QStringLiteral("Control"));
    std::unique_ptr<QWidget> row(SettingsLayout::fieldRow(QStringLiteral("A label far too long for its column"), control, 160));
    row->show();
    QApplication::processEvents();
    // The cast relies on the label being the first item of the row's layout and of exactly this
    // type; change it together with fieldRow.
    auto* label = static_cast<SettingsAccessibilityHiddenLabel*>(row->layout()->itemAt(0)->widget());
    EXPECT_EQ(label->width(), 160);
    EXPECT_TRUE(label->isTruncated(label->width()));
    // The label column of 160 plus a gap of 14 puts the control at 174, however long the label
    // text is.
    EXPECT_EQ(control->x(), 160 + 14);
}

TEST(SettingsDisclosureControlTests, UserClicksToggleOnceCodeNever) {
    SettingsDisclosureControl control(QStringLiteral("Advanced"), QStringLiteral("Show more."));
    int toggles = 0;
    control.onToggle = [&] { ++toggles; };
    EXPECT_FALSE(control.isExpanded());
    EXPECT_EQ(AccessibilityText::value(control.triangle()), QStringLiteral("Collapsed"));
    EXPECT_EQ(control.triangle().accessibleName(), QStringLiteral("Advanced"));
    // The triangle alone carries the name and the expanded state for assistive technology, while
    // both buttons react to a click.
    EXPECT_TRUE(AccessibilityText::isHidden(control.titleButton()));
    control.titleButton().click();
    EXPECT_TRUE(control.isExpanded());
    EXPECT_EQ(toggles, 1);
    control.triangle().click();
    EXPECT_FALSE(control.isExpanded());
    EXPECT_EQ(toggles, 2);
    // Code that opens the control moves the triangle and its spoken value along, but the toggle
    // count stays at 2.
    control.setExpanded(true);
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(control.triangle().isChecked());
    EXPECT_EQ(AccessibilityText::value(control.triangle()), QStringLiteral("Expanded"));
}

TEST(SettingsRulesPaneTests, TheDisclosureIsOpenExactlyWhilePatternsExist) {
    SettingsRulesPane pane(std::make_shared<FakeWorkspace>(), std::make_shared<FakeApplications>(),
                           std::make_shared<qt_test_support::ScriptedAlertPresenter>());
    int changes = 0;
    int drafts = 0;
    pane.onChange = [&] { ++changes; };
    pane.onDraftChange = [&] { ++drafts; };
    AppSettings settings;
    pane.apply(settings);
    EXPECT_FALSE(pane.disclosure().isExpanded());
    // isHidden reads the widget's own flag, so the pane need not be on screen.
    EXPECT_TRUE(pane.titleRulesContent().isHidden());
    // Opened by hand, closed again by the next apply without patterns.
    pane.disclosure().titleButton().click();
    EXPECT_FALSE(pane.titleRulesContent().isHidden());
    pane.apply(settings);
    EXPECT_TRUE(pane.titleRulesContent().isHidden());
    settings.ignoredWindowTitlePatterns = {"Private"};
    pane.apply(settings);
    EXPECT_TRUE(pane.disclosure().isExpanded());
    EXPECT_FALSE(pane.titleRulesContent().isHidden());
    // Three calls of apply and one manual toggle have happened, and none counts as a change to the
    // settings.
    EXPECT_EQ(changes, 0);

    // The editors report through the pane.
    pane.titleRulesEditor().tableView().selectionModel()->select(
        pane.titleRulesEditor().tableView().model()->index(0, 0), QItemSelectionModel::Select);
    // The removal is done in the inner editor and must arrive at the callback of the pane, as a
    // final change and not as a draft.
    pane.titleRulesEditor().removeSelectedPatterns();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(drafts, 0);

    const QList<QLabel*> labels = pane.view()->widget()->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Ignored Applications")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Ignored Windows")));
    // Each word gets a capital first letter and the rest is lowered, so APPLICATIONS becomes
    // Applications.
    EXPECT_EQ(SettingsRulesPane::capitalized(QStringLiteral("ignored APPLICATIONS list")),
              QStringLiteral("Ignored Applications List"));
}

TEST(ShortcutSummaryRowViewTests, NotConfiguredAlignedTitlesAndLiteralText) {
    ShortcutSummaryRowView recent(ShortcutSummaryRowPresentation::current("Recent Windows", "Command-Tab"));
    ShortcutSummaryRowView empty(ShortcutSummaryRowPresentation::current("Current App Windows", ""));
    // The visible label stays empty for a missing shortcut; the accessible value and the tooltip
    // say it in words.
    EXPECT_EQ(empty.shortcutLabel().text(), QString());
    EXPECT_EQ(AccessibilityText::value(empty), QStringLiteral("Not configured"));
    EXPECT_TRUE(empty.shortcutLabel().toolTip().contains(QStringLiteral("Not configured")));
    EXPECT_EQ(recent.accessibleName(), QStringLiteral("Recent Windows shortcut"));
    EXPECT_TRUE(AccessibilityText::isSingleElement(recent));
    EXPECT_TRUE(AccessibilityText::isHidden(recent.titleLabel()));

    // One row alone: nothing to align.
    ShortcutSummaryRowView::alignTitleColumns({&recent});
    EXPECT_EQ(recent.titleLabel().minimumWidth(), 0);

    ShortcutSummaryRowView::alignTitleColumns({&recent, &empty});
    // Current App Windows is the longer title, so its size hint sets the width for both rows.
    const int widest = empty.titleLabel().sizeHint().width();
    EXPECT_EQ(recent.titleLabel().width(), widest);
    EXPECT_EQ(empty.titleLabel().width(), widest);

    // A longer, hostile title shows literally and widens the whole column.
    const QString hostile = QString::fromUtf8(qt_test_support::hostileText());
    // The text is given to one row only, and the other widens without a second call to align them:
    // rows aligned together stay linked when one is configured again.
    recent.configure(ShortcutSummaryRowPresentation::current(qt_test_support::hostileText(), "Command-Tab"));
    EXPECT_EQ(recent.titleLabel().text(), hostile);
    EXPECT_EQ(recent.titleLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(empty.titleLabel().width(), recent.titleLabel().sizeHint().width());
    EXPECT_GT(empty.titleLabel().width(), widest);
}
