/*
 * Checks the switcher's table in two halves: the adapter, which turns results into model signals
 * and reusable cells, and the view, which turns mouse and key input into selection and callbacks.
 * Data flows from the results model through the adapter's updateRows into the table, and cells
 * come into being when the table paints. Tests therefore change the results, update the rows and,
 * where they need cells, paint, in that order. Rows are 28 high, so the mouse positions select a
 * row by multiples of 28.
 */
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"

using namespace vindrel;
using namespace vindrel::qt_test_support;

namespace {

// A shown table five rows high over a results model.
struct TableFixture {
    // Declared ahead of the adapter, which is built over it, and of the table the adapter is
    // attached to. Members are destroyed in reverse, so the table goes first.
    WindowSwitcherResultsModel results;
    WindowSwitcherTableAdapter adapter{results};
    WindowResultTableView table;

    // Fills the results but does not call updateRows, so the table has no rows until a test does
    // so. The height of 5 * 28 = 140 is what limits the visible rows to five.
    explicit TableFixture(int windows) {
        adapter.attach(table);
        table.resize(320, 5 * 28);
        table.show();
        results.apply(dataInput(numberedWindows(windows)));
        listRecent(results);
    }

    // Paints now, so the visible rows get their cells.
    void paint() { table.grab(); }

    // Takes viewport coordinates and sends the event directly, so it arrives even when mouse
    // tracking is off or the table is hidden. Ignoring it in those states is therefore the table's
    // own doing.
    void moveMouse(QPoint position) {
        QMouseEvent event(QEvent::MouseMove, position, table.viewport()->mapToGlobal(position), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &event);
    }
};

using Counts = WindowSwitcherTableAdapter::UpdateCounts;

}  // namespace

// A reset would lose the table's selection and scroll state, so it is allowed just once. Later
// updates insert or remove rows at the end and then compare the visible cells with the new
// results, reporting only those that differ.
TEST(WindowSwitcherTableAdapterTests, FirstUpdateResetsEvenWhenEmptyAndLaterOnesTouchOnlyTheCountAndVisibleRows) {
    TableFixture fixture(0);
    QSignalSpy resets(&fixture.adapter, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&fixture.adapter, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&fixture.adapter, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&fixture.adapter, &QAbstractItemModel::dataChanged);
    fixture.adapter.updateRows(fixture.table);
    EXPECT_EQ(resets.count(), 1);
    // The four counts are rows, resets, cells configured again and cells skipped as unchanged. The
    // reset is counted even with no rows.
    EXPECT_EQ(fixture.adapter.lastUpdate(), (Counts{0, 1, 0, 0}));

    fixture.results.apply(dataInput(numberedWindows(10)));
    listRecent(fixture.results);
    fixture.adapter.updateApplicationColumn();
    fixture.adapter.updateRows(fixture.table);
    EXPECT_EQ(resets.count(), 1) << "never a reload after the first";
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    // The signal carries the first and last row, both inclusive, so ten new rows are 0 to 9.
    EXPECT_EQ(inserted.front().at(2).toInt(), 9);
    EXPECT_EQ(fixture.adapter.lastUpdate(), (Counts{10, 0, 0, 0})) << "no cell is on screen yet";

    fixture.paint();
    EXPECT_EQ(fixture.adapter.loadedCellCount(), 5U) << "only the visible rows get cells";
    EXPECT_EQ(fixture.adapter.createdCellCount(), 5);

    fixture.adapter.updateRows(fixture.table);
    // All five visible cells already show the right content, so they are skipped and no
    // dataChanged is sent.
    EXPECT_EQ(fixture.adapter.lastUpdate(), (Counts{10, 0, 0, 5}));
    EXPECT_EQ(changed.count(), 0);

    // Window 2's title changes; window 9 (off screen) too.
    auto windows = numberedWindows(10);
    windows[1].title = "Renamed";
    windows[8].title = "Hidden rename";
    fixture.results.apply(dataInput(windows));
    listRecent(fixture.results);
    fixture.adapter.updateRows(fixture.table);
    // Rows 0 to 4 are visible: row 1 is configured and the other four are skipped. Row 8 also
    // changed but has no cell, so it appears in neither count.
    EXPECT_EQ(fixture.adapter.lastUpdate(), (Counts{10, 0, 1, 4}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 1);

    fixture.results.apply(dataInput(numberedWindows(3)));
    listRecent(fixture.results);
    fixture.adapter.updateRows(fixture.table);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.front().at(1).toInt(), 3);
    EXPECT_EQ(removed.front().at(2).toInt(), 9);
    EXPECT_EQ(fixture.adapter.lastUpdate().rowCount, 3);
    // Each of the three remaining rows is either configured or skipped. Row 1 also gets its former
    // title back here, so the test fixes the sum and not the split.
    EXPECT_EQ(fixture.adapter.lastUpdate().configuredRowCount + fixture.adapter.lastUpdate().skippedRowCount, 3);
    EXPECT_EQ(fixture.adapter.cell(3), nullptr) << "a row outside the results has no cell";
    fixture.paint();
    EXPECT_EQ(fixture.adapter.createdCellCount(), 5) << "cells of rows that left are reused";
}

// In a search the width comes from all the windows rather than the matches, so the titles do not
// shift sideways with each letter. In the recent modes it is measured from the names listed, and
// an empty list gives 0.
TEST(WindowSwitcherTableAdapterTests, ColumnStaysWhileTypingAndFollowsTheListedWindowsInRecentModes) {
    WindowSwitcherResultsModel results;
    WindowSwitcherTableAdapter adapter(results);
    auto windows = numberedWindows(6);
    windows[0].applicationName = "An Application With A Longer Name";
    results.apply(dataInput(windows));
    search(results, "");
    adapter.updateApplicationColumn();
    const double searching = adapter.applicationColumnWidth();
    EXPECT_GT(searching, 48);
    for (const char* typed : {"W", "Wi", "Window 2", "zzz"}) {
        search(results, typed);
        adapter.updateApplicationColumn();
        EXPECT_EQ(adapter.applicationColumnWidth(), searching) << typed;
    }

    results.apply(dataInput(numberedWindows(6)));
    listRecent(results);
    adapter.updateApplicationColumn();
    // Six windows share three applications, so three distinct names decide the width.
    EXPECT_EQ(adapter.applicationColumnWidth(), RecentWindowCellView::applicationColumnWidth({"App 100", "App 101", "App 102"}));
    results.apply(dataInput({}));
    listRecent(results);
    adapter.updateApplicationColumn();
    EXPECT_EQ(adapter.applicationColumnWidth(), 0);
}

TEST(WindowSwitcherTableAdapterTests, HighlightsOnlyInSearchMode) {
    TableFixture fixture(4);
    search(fixture.results, "Window 3");
    fixture.adapter.updateRows(fixture.table);
    fixture.paint();
    RecentWindowCellView* cell = fixture.adapter.cell(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->presentation()->highlights.has_value());
    EXPECT_FALSE(cell->windowCell().titleHighlights.empty());
    listRecent(fixture.results);
    // No paint follows: the update alone must reconfigure the existing cell, which then shows
    // Window 1 without highlights in place of the search match.
    fixture.adapter.updateRows(fixture.table);
    EXPECT_FALSE(fixture.adapter.cell(0)->presentation()->highlights.has_value());
    EXPECT_EQ(fixture.adapter.data(fixture.adapter.index(0, 0), Qt::AccessibleTextRole).toString(),
              "App 100, Window 1");
}

TEST(WindowResultTableViewTests, HoverSelectsOnlyNewRowsInsideTheListWhileOn) {
    TableFixture fixture(3);
    fixture.adapter.updateRows(fixture.table);
    fixture.table.selectRowAndScrollToVisible(0);

    // 28 + 10 = 38 lies in row 1. Further down, 3 * 28 + 10 = 94 is past the last of three rows,
    // which ends at 84, and 2 * 28 + 10 = 66 lies in row 2.
    fixture.moveMouse(QPoint(40, 28 + 10));
    EXPECT_EQ(fixture.table.selectedRow(), 0) << "hover selection is off";

    fixture.table.setSelectsRowsOnMouseMovement(true);
    EXPECT_TRUE(fixture.table.viewport()->hasMouseTracking());
    fixture.moveMouse(QPoint(40, 28 + 10));
    EXPECT_EQ(fixture.table.selectedRow(), 1);
    fixture.moveMouse(QPoint(40, 3 * 28 + 10));
    EXPECT_EQ(fixture.table.selectedRow(), 1) << "below the last row";
    fixture.table.hide();
    fixture.moveMouse(QPoint(40, 2 * 28 + 10));
    EXPECT_EQ(fixture.table.selectedRow(), 1) << "a hidden table";
    fixture.table.show();
    fixture.moveMouse(QPoint(40, 2 * 28 + 10));
    EXPECT_EQ(fixture.table.selectedRow(), 2);
    fixture.table.setSelectsRowsOnMouseMovement(false);
    EXPECT_FALSE(fixture.table.viewport()->hasMouseTracking());
}

TEST(WindowResultTableViewTests, ContextMenuOverEmptySpaceIsNoneAndOverARowSelectsItFirst) {
    TableFixture fixture(3);
    fixture.adapter.updateRows(fixture.table);
    fixture.table.selectRowAndScrollToVisible(1);
    QMenu menu;
    std::vector<std::pair<int, std::int64_t>> asked;
    fixture.table.menuForRow = [&](int row) {
        // Records the selection at the time of the call. The expected pair {2, 2} shows that the
        // row was already selected when its menu was requested, so the menu can act on the
        // selection.
        asked.emplace_back(row, fixture.table.selectedRow());
        return &menu;
    };
    EXPECT_EQ(fixture.table.menuAt(QPoint(40, 4 * 28 + 5)), nullptr);
    EXPECT_EQ(fixture.table.selectedRow(), 1) << "the selection is kept";
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(fixture.table.menuAt(QPoint(40, 2 * 28 + 5)), &menu);
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::int64_t>>{{2, 2}}));
    // Without a callback there is no menu, yet the row under the pointer is still selected.
    fixture.table.menuForRow = nullptr;
    EXPECT_EQ(fixture.table.menuAt(QPoint(40, 5)), nullptr);
    EXPECT_EQ(fixture.table.selectedRow(), 0);
}

// Setting a hook replaces the earlier one instead of queueing behind it. It is cleared by running,
// so the second paint finds none.
TEST(WindowResultTableViewTests, OnlyTheLastDrawHookRunsAndOnlyOnce) {
    TableFixture fixture(3);
    fixture.adapter.updateRows(fixture.table);
    std::vector<int> runs;
    fixture.table.setNextDraw([&] { runs.push_back(1); });
    fixture.table.setNextDraw([&] { runs.push_back(2); });
    fixture.paint();
    fixture.paint();
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_FALSE(fixture.table.hasNextDraw());
}

TEST(WindowResultTableViewTests, KeysReachTheCallbacksAndAListKeyIsConsumedWithoutOne) {
    TableFixture fixture(8);
    fixture.adapter.updateRows(fixture.table);
    fixture.table.selectRowAndScrollToVisible(0);
    QTest::keyClick(&fixture.table, Qt::Key_Down);
    EXPECT_EQ(fixture.table.selectedRow(), 0) << "Down without navigateSelection does not move the list";

    std::vector<std::string> calls;
    fixture.table.navigateSelection = [&](WindowListNavigationAction) { calls.push_back("navigate"); };
    fixture.table.activateNumberedResult = [&](std::int64_t index) { calls.push_back("number" + std::to_string(index)); };
    QTest::keyClick(&fixture.table, Qt::Key_Down);
    // The key 3 gives index 2, as numbered results count from zero. The same key with Meta and
    // Control is a different combination and adds no call.
    QTest::keyClick(&fixture.table, Qt::Key_3, Qt::MetaModifier | Qt::AltModifier);
    QTest::keyClick(&fixture.table, Qt::Key_3, Qt::MetaModifier | Qt::ControlModifier);
    // Installed only now because the key clicks above also send releases, which would otherwise be
    // recorded as well.
    fixture.table.holdShortcutReleased = [&](const QKeyEvent& event) {
        calls.push_back(event.type() == QEvent::KeyRelease ? "released" : "pressed");
        return true;
    };
    QTest::keyRelease(&fixture.table, Qt::Key_Meta);
    EXPECT_EQ(calls, (std::vector<std::string>{"navigate", "number2", "released"}));

    int escapes = 0;
    fixture.table.performEscape = [&] { ++escapes; };
    // The release callback is still installed and returns true, but Escape must reach its own
    // callback all the same, once per click.
    QTest::keyClick(&fixture.table, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}
