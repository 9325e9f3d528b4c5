/*
 * Checks the switcher's content view and its search field directly, without a view controller. The
 * layout tests ask for a combination of list only, notice and button, let Qt finish the layout and
 * compare rectangles in the content view's coordinates. The field tests send key events and look
 * at the text or at the callbacks that ran. The last test joins the view to a results model and a
 * table adapter, renders both layouts and samples a pixel of the selected row.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <QtCore/QDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include "VindrelApp/Panels/Shared/PanelPermissionNoticeView.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"

using namespace vindrel;
using namespace vindrel::qt_test_support;

namespace {

// The root view gets this size in the fixture, and the expected rectangles below are computed from
// it.
constexpr int width = 560;
constexpr int height = 400;

struct ContentFixture {
    WindowSwitcherContentView content;

    ContentFixture() {
        content.rootView().resize(width, height);
        content.rootView().show();
    }

    void apply(bool listOnly, bool notice, bool button) {
        content.updateLayout(listOnly, notice, button);
        settle();
    }

    void settle() {
        // Geometry is only current once the layout has been activated and pending events have run,
        // so apply() ends with this step.
        content.rootView().contentView().layout()->activate();
        QApplication::processEvents();
    }

    QRect geometryOf(const QWidget& widget) const {
        // Maps through the parents between the widget and the content view, so nested widgets can
        // be compared with each other.
        return QRect(widget.mapTo(&content.rootView().contentView(), QPoint(0, 0)), widget.size());
    }
};

}  // namespace

TEST(WindowSwitcherContentViewTests, TheThreeVerticalStacks) {
    ContentFixture fixture;
    auto& content = fixture.content;

    // Asks for the notice and the button along with list only. Both requests are dropped, and
    // layoutState() holds the reduced state rather than the arguments.
    fixture.apply(true, true, true);
    EXPECT_FALSE(content.toolbarStack().isVisible());
    EXPECT_FALSE(content.searchHeaderSeparator().isVisible());
    EXPECT_FALSE(content.permissionNoticeView().isVisible());
    EXPECT_FALSE(content.accessibilityButton().isVisible());
    EXPECT_EQ(fixture.geometryOf(content.tableView()), QRect(0, 8, width, height - 16)) << "8, the list, 8";
    EXPECT_EQ(content.rootView().state(), PanelVisualStyle::MaterialState::active);
    EXPECT_EQ(content.layoutState(), (WindowSwitcherContentView::LayoutState{true, false, false}))
        << "a notice or button only in search";

    fixture.apply(false, false, false);
    // From the top: 8 of margin, 32 of toolbar and 8 of gap put the separator at 48. It is 1 high,
    // and 6 more put the list at 55, which leaves 400 - 55 - 8 = 337 for its height.
    EXPECT_EQ(fixture.geometryOf(content.toolbarStack()), QRect(18, 8, width - 36, 32));
    EXPECT_EQ(content.searchField().height(), 32);
    EXPECT_EQ(fixture.geometryOf(content.searchHeaderSeparator()), QRect(0, 48, width, 1));
    EXPECT_EQ(fixture.geometryOf(content.tableView()), QRect(0, 55, width, height - 55 - 8));
    EXPECT_FALSE(content.accessibilityButton().isVisible());
    EXPECT_EQ(content.rootView().state(), PanelVisualStyle::MaterialState::followsWindowActiveState);

    fixture.apply(false, true, true);
    const QRect notice = fixture.geometryOf(content.permissionNoticeView());
    EXPECT_EQ(notice.topLeft(), QPoint(18, 55));
    EXPECT_EQ(notice.width(), width - 36);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first row
    // below the notice, then the gap of 6. For the same reason the list's bottom is 400 - 8 - 1 =
    // 391.
    EXPECT_EQ(fixture.geometryOf(content.tableView()).top(), notice.bottom() + 1 + 6);
    EXPECT_EQ(fixture.geometryOf(content.tableView()).bottom(), height - 8 - 1);
    EXPECT_TRUE(content.accessibilityButton().isVisible());
    EXPECT_LT(content.searchField().width(), width - 36) << "the button takes room beside the field";

    // From search with the notice to list only: the list moves to 8 below the top.
    fixture.apply(true, false, false);
    EXPECT_EQ(fixture.geometryOf(content.tableView()).top(), 8);
    EXPECT_EQ(content.rootView().cornerRadius(), 10);
}

TEST(WindowSwitcherContentViewTests, TheSameStateTwiceDoesNotReshowAHiddenView) {
    ContentFixture fixture;
    auto& content = fixture.content;
    fixture.apply(false, false, false);
    // Hidden behind the layout's back as a probe: if the same state applied its flags again, the
    // separator would reappear.
    content.searchHeaderSeparator().hide();
    fixture.apply(false, false, false);
    EXPECT_FALSE(content.searchHeaderSeparator().isVisible());
    // Both list-only requests reduce to the same state, because the notice and the button do not
    // count there. The separator stays hidden, as it belongs to search.
    fixture.apply(true, true, false);
    fixture.apply(true, false, true);
    EXPECT_FALSE(content.searchHeaderSeparator().isVisible());
    fixture.apply(false, false, false);
    EXPECT_TRUE(content.searchHeaderSeparator().isVisible()) << "a changed state applies the flags again";
}

TEST(WindowSwitcherContentViewTests, TheEmptyStateFloatsCentredOverTheListInsetFromItsSides) {
    ContentFixture fixture;
    auto& content = fixture.content;
    fixture.apply(false, false, false);
    content.emptyStateView().configure("macwindow", WindowListEmptyStateViewPresentation{"No Windows", "Nothing to show.", std::nullopt, "", "", "", std::nullopt, std::nullopt});
    content.emptyStateView().show();
    // Places the empty state at once, so the rectangles below are read without another settle().
    content.layoutTableToAvailableWidth();
    const QRect list = fixture.geometryOf(content.tableView());
    const QRect empty = fixture.geometryOf(content.emptyStateView());
    EXPECT_EQ(empty.left(), list.left() + 18);
    EXPECT_EQ(empty.right(), list.right() - 18);
    // Centres are whole pixels, so two heights that differ by an odd number can be one pixel
    // apart.
    EXPECT_LE(std::abs(empty.center().y() - list.center().y()), 1);
}

TEST(SearchCommandFieldTests, SearchTypingTypesTheKeysPositionWithoutInputMethods) {
    SearchCommandField field;
    field.show();
    EXPECT_EQ(field.height(), 32);
    EXPECT_FALSE(field.isClearButtonEnabled());
    EXPECT_FALSE(field.hasFrame());
    EXPECT_EQ(field.font().pixelSize(), 18);

    field.setSearchTypingEnabled(true);
    // With the attribute off, Qt keeps input methods away from the field, and key presses reach it
    // as plain key events.
    EXPECT_FALSE(field.testAttribute(Qt::WA_InputMethodEnabled));
    // The A key on a Cyrillic layout: its character is not ASCII, so the position types "a".
    QTest::keyClick(&field, Qt::Key_A, Qt::NoModifier);
    // The event carries a non-ASCII character as its text beside Key_A and native key codes.
    // Typing "a" shows that the text was not used.
    QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x6c6, 0, QString::fromUtf8("\xD1\x84"));
    QApplication::sendEvent(&field, &cyrillic);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(&field, &shifted);
    // One "a" from the plain click, one from the Cyrillic event and "A" from the shifted one.
    EXPECT_EQ(field.text(), "aaA");
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_B);
    EXPECT_EQ(field.text(), "b") << "typing replaces the selection";
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "") << "other keys edit as usual";

    field.setSearchTypingEnabled(false);
    EXPECT_TRUE(field.testAttribute(Qt::WA_InputMethodEnabled));
    // The same event now inserts its own text. The field was emptied by Backspace above, so that
    // character is all it holds.
    QApplication::sendEvent(&field, &cyrillic);
    EXPECT_EQ(field.text(), QString::fromUtf8("\xD1\x84")) << "outside search typing the layout's text";
}

TEST(SearchCommandFieldTests, FieldShortcutsGoToTheCallbacksOrAreSwallowed) {
    SearchCommandField field;
    field.show();
    field.setText("query");
    // No callback is set yet, so this part shows that an unset callback neither fails nor lets the
    // key edit the text.
    QTest::keyClick(&field, Qt::Key_L, Qt::MetaModifier);
    QTest::keyClick(&field, Qt::Key_R, Qt::MetaModifier);
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.text(), "query") << "swallowed without callbacks";

    std::vector<std::string> calls;
    field.focusSearch = [&] { calls.push_back("focus"); };
    field.performEscape = [&] { calls.push_back("escape"); };
    field.pasteSearchText = [&] {
        calls.push_back("paste");
        return false;
    };
    field.activateNumberedResult = [&](std::int64_t index) { calls.push_back("number" + std::to_string(index)); };
    QTest::keyClick(&field, Qt::Key_F, Qt::MetaModifier);
    QTest::keyClick(&field, Qt::Key_V, Qt::MetaModifier);
    // Numbered results count from zero, so the key 3 passes index 2.
    QTest::keyClick(&field, Qt::Key_3, Qt::MetaModifier | Qt::AltModifier);
    // Escape reaches performEscape with Shift held too.
    QTest::keyClick(&field, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"focus", "paste", "number2", "escape"}));
}

TEST(SearchCommandFieldTests, KeysWithSuperControlOrAltNeverTypeTheirCharacter) {
    for (const bool searchTyping : {true, false}) {
        SearchCommandField field;
        field.show();
        field.setSearchTypingEnabled(searchTyping);
        field.setText("query");
        // Key events as X delivers them: the character comes along whatever modifier is held.
        for (const auto& [key, modifiers, text] :
             {std::tuple{Qt::Key_B, Qt::KeyboardModifiers(Qt::MetaModifier), "b"},
              std::tuple{Qt::Key_E, Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier), "E"},
              std::tuple{Qt::Key_X, Qt::KeyboardModifiers(Qt::AltModifier), "x"},
              std::tuple{Qt::Key_J, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier), "j"}}) {
            // The text is set explicitly, so the field has to reject the key by its modifiers and
            // cannot rely on an empty text.
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(text));
            QApplication::sendEvent(&field, &press);
        }
        EXPECT_EQ(field.text(), "query") << "search typing " << searchTyping;
        // A modified key that is an editing shortcut still does what it says.
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(field.selectedText(), "query") << "search typing " << searchTyping;
        // The whole query is still selected from Control-A, so a plain C replaces it. This also
        // shows that unmodified keys go on typing in both modes.
        QTest::keyClick(&field, Qt::Key_C);
        EXPECT_EQ(field.text(), "c") << "search typing " << searchTyping;
    }
}

// Both layouts with search highlights and a selected row, rendered as the panel shows them; kept as pictures
// when VINDREL_RENDER_DIR names a folder.
TEST(WindowSwitcherContentViewTests, RendersBothLayoutsWithHighlights) {
    WindowSwitcherContentView content;
    WindowSwitcherResultsModel results;
    // The adapter is built over the model and attached to the table, so it is declared after both
    // and destroyed before them.
    WindowSwitcherTableAdapter adapter(results);
    adapter.attach(content.tableView());
    // Four applications give pids 100 to 103 in turn, and the names below use the same index % 4.
    // Window 5 therefore shares both pid 100 and the name "Writer" with window 1. The title array
    // needs an entry for each of the nine windows.
    auto windows = numberedWindows(9, 4);
    const char* titles[] = {"Quarterly report.odt", "Inbox (3) - Mail", "vindrel - Terminal", "Release notes",
                            "Budget 2025.ods", "Design review", "Team chat", "Reading list", "Quiet window"};
    const char* applications[] = {"Writer", "Thunderbird", "Terminal", "Text Editor"};
    for (std::size_t index = 0; index < windows.size(); ++index) {
        windows[index].title = titles[index];
        windows[index].applicationName = applications[index % 4];
    }
    results.apply(dataInput(windows));
    content.rootView().resize(560, 330);
    content.rootView().show();

    const QString folder = qEnvironmentVariable("VINDREL_RENDER_DIR");
    // Search comes first, then list only on the same view, so the second round also covers the
    // change of layout.
    for (const bool listOnly : {false, true}) {
        content.updateLayout(listOnly, false, false);
        if (listOnly) {
            listRecent(results);
        } else {
            // No controller links the field to the model here, so the query is given to each of
            // them.
            content.searchField().setText("re");
            search(results, "re");
        }
        // The adapter is refreshed after the model has its new results and before the selection is
        // set. Row 1 must exist by then; "re" occurs in "Quarterly report.odt", "Release notes"
        // and "Reading list", among others.
        adapter.updateApplicationColumn();
        adapter.updateRows(content.tableView());
        content.tableView().selectRowAndScrollToVisible(1);
        content.rootView().contentView().layout()->activate();
        QApplication::processEvents();
        const QImage image = content.rootView().grab().toImage();
        // Stops the test here, since a null image has no pixels to read.
        ASSERT_FALSE(image.isNull());
        // The selected row's background is the accent colour.
        const int selectedY = content.tableView().mapTo(&content.rootView(), QPoint(0, 28 + 14)).y();
        // The sample is at x = 560 / 2 + 100 = 380. Widget coordinates serve as image coordinates,
        // which holds at a device pixel ratio of 1.
        EXPECT_EQ(image.pixelColor(width / 2 + 100, selectedY), content.tableView().palette().color(QPalette::Highlight))
            << (listOnly ? "list only" : "search");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(listOnly ? "switcher-list-only.png" : "switcher-search.png"));
        }
    }
}
