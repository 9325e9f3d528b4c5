/*
 * Exercises the sidebar's list pieces on their own, with synthetic Qt events and a clock moved by
 * hand. In the table tests a model turns a made-up snapshot into rows, the adapter hands those
 * rows to the table, and mouse or key events sent to the table come back as selections, callbacks
 * or diagnostic events. A capture has to be started before the events it should record, and
 * reading the events back stops it. The title, icon and reveal tests build small setups of their
 * own and share nothing with the table fixture.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "Support/SettableClock.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarIconProvider.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarRevealView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelAppQtTests/Panels/Sidebar/SidebarListFixtures.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

using namespace vindrel;
using namespace vindrel::qt_test_support;

namespace {

// Rows: "Apps" (0-22), App 300 (22-50), "Windows" (50-72), One (72-100), Two (100-128).
struct TableFixture {
    TableFixture() {
        model->apply(sidebarInput(sidebarSnapshot({sidebarWindow(1, "One", 100), sidebarWindow(2, "Two", 100)}, {300})),
                     std::nullopt);
        // The table is attached before the rows are applied, so the update reaches a table that is
        // already connected to its adapter.
        adapter.attach(table);
        adapter.apply(SidebarTableUpdate({}, model->rows(), true));
        table.capture = capture;
        table.activateRow = [this](std::int64_t row) { activated.push_back(row); };
        // The rows end at y = 128, so a height of 300 leaves empty space below them; the tests use
        // y = 250 as a point that hits no row.
        table.resize(220, 300);
        table.show();
    }

    // Sends a hover at viewport height y. The event goes to the viewport because Qt scroll areas
    // take mouse input there, so y counts from the top of the first row while the list is
    // unscrolled. No button is held, which keeps it a hover and not a drag, and sendEvent returns
    // only after the table has handled it.
    void move(int y) {
        QMouseEvent event(QEvent::MouseMove, QPointF(40, y), table.viewport()->mapToGlobal(QPointF(40, y)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &event);
    }
    // Sends a left-button event at viewport height y; the type can be changed to deliver the
    // second half of a double click. No release follows, so whatever the tests observe has
    // happened on the press itself.
    void press(int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QEvent::Type type = QEvent::MouseButtonPress) {
        QMouseEvent event(type, QPointF(40, y), table.viewport()->mapToGlobal(QPointF(40, y)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(table.viewport(), &event);
    }
    void record() { capture->start({60, 10000, 4194304}); }
    // Returns the recorded events of one name, in recording order. It ends a running capture
    // first, so a test that wants to go on recording has to call record() again. Without a
    // snapshot the result is empty, which a size check then reports.
    std::vector<DiagnosticEvent> events(DiagnosticEventName name) {
        if (capture->isRecording()) capture->stop(DiagnosticStopReason::userStopped);
        std::vector<DiagnosticEvent> found;
        const auto snapshot = capture->recording()->snapshot();
        if (!snapshot) return found;
        for (const DiagnosticEvent& event : snapshot->events)
            if (event.name == name) found.push_back(event);
        return found;
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<test_support::SettableClock> clock = std::make_shared<test_support::SettableClock>(100);
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    // Declared before the capture controller, which is given its address: members are destroyed in
    // reverse order, so the hub outlives its user.
    WindowQueryDiagnostics hub{executor->clock()};
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({executor, nullptr, center, nullptr, &hub});
    std::shared_ptr<SidebarResultsModel> model = std::make_shared<SidebarResultsModel>(testOwnProcess);
    SidebarTableAdapter adapter{model};
    // Shares the settable clock, so the time between two hovers is exactly what a test sets and
    // does not depend on how fast it runs.
    SidebarWindowTableView table{{}, clock};
    std::vector<std::int64_t> activated;
};

// A missing metric reads as -1, which none of the expected values use, so it can't pass for a real
// 0.
double metric(const DiagnosticEvent& event, DiagnosticMetric name) { return event.metrics.value(name).value_or(-1); }

TEST(SidebarWindowTableView, RowsMeasureAndSelectAsTheirKindSays) {
    TableFixture fixture;
    EXPECT_EQ(fixture.table.visualRect(fixture.adapter.index(0)).height(), 22);
    EXPECT_EQ(fixture.table.visualRect(fixture.adapter.index(3)).height(), 28);
    // The five rows have indexes 0 to 4, so 5 is past the end; the adapter still answers with a
    // height instead of failing.
    EXPECT_EQ(fixture.adapter.heightOfRow(5), 34);
    EXPECT_FALSE(fixture.adapter.shouldSelectRow(0));
    EXPECT_TRUE(fixture.adapter.shouldSelectRow(1));
    EXPECT_EQ(fixture.adapter.data(fixture.adapter.index(0), Qt::AccessibleTextRole).toString(), "Apps section");
}

TEST(SidebarWindowTableView, HoverSkipsHeadersAndEmptySpaceAndFreezesUnderAMenu) {
    TableFixture fixture;
    fixture.record();
    fixture.move(86);
    EXPECT_EQ(fixture.table.selectedRow(), 3);
    // y = 10 lies on the "Apps" header. The clock has not moved since the first hover, yet this
    // one is recorded too, because it is over a different row.
    fixture.move(10);
    fixture.clock->set(101);
    fixture.move(250);
    EXPECT_EQ(fixture.table.selectedRow(), 3);
    fixture.table.isContextMenuOpen = true;
    fixture.clock->set(102);
    // y = 114 is over row 4, which would be selected if the menu were not open.
    fixture.move(114);
    EXPECT_EQ(fixture.table.selectedRow(), 3);

    const auto decisions = fixture.events(DiagnosticEventName::hoverDecision);
    ASSERT_EQ(decisions.size(), 4u);
    // Columns are reject reason, candidate row plus one, and delegate decision. Adding one leaves
    // 0 free for "no row": the hover at y = 86 hits row 3 and gives 4, the header at row 0 gives
    // 1, and empty space gives 0. The last hover also gives 0 although row 4 is under the pointer,
    // so an open menu rejects the hover without reporting a candidate.
    const std::vector<std::array<double, 3>> expected{{0, 4, 2}, {6, 1, 1}, {5, 0, 0}, {1, 0, 0}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(metric(decisions[index], DiagnosticMetric::rejectReason), expected[index][0]) << index;
        EXPECT_EQ(metric(decisions[index], DiagnosticMetric::candidateRowPlusOne), expected[index][1]) << index;
        EXPECT_EQ(metric(decisions[index], DiagnosticMetric::delegateDecision), expected[index][2]) << index;
        EXPECT_EQ(metric(decisions[index], DiagnosticMetric::inputReason), 1) << index;
    }
}

TEST(SidebarWindowTableView, HoverIsSampledPerRowEveryFiftyMillisecondsAndPerCapture) {
    TableFixture fixture;
    fixture.record();
    fixture.move(80);
    fixture.clock->set(100.02);
    fixture.move(90);  // same row, too soon
    fixture.clock->set(100.06);
    // 0.06 s have passed since the sample at 100, so row 3 is sampled again. The dropped hover at
    // 100.02 did not restart the interval; counted from there only 0.04 s would have passed.
    fixture.move(95);
    fixture.move(110);  // another row: at once
    EXPECT_EQ(fixture.table.rawHoverCount(), 4);
    EXPECT_EQ(fixture.table.sampledHoverCount(), 3);
    EXPECT_EQ(fixture.events(DiagnosticEventName::hoverReceived).size(), 3u);

    // A new capture starts both counts again and forgets the last sample: the next hover is over
    // the same row 4 at the same time 100.06, and would otherwise be dropped as too soon.
    fixture.record();
    fixture.move(110);
    EXPECT_EQ(fixture.table.rawHoverCount(), 1);
    EXPECT_EQ(fixture.table.sampledHoverCount(), 1);
}

TEST(SidebarWindowTableView, OneClickSelectsAndActivatesOnce) {
    TableFixture fixture;
    fixture.press(114);
    // Qt reports the second press of a double click as its own event type; it must not activate
    // the row again.
    fixture.press(114, Qt::NoModifier, QEvent::MouseButtonDblClick);
    EXPECT_EQ(fixture.activated, std::vector<std::int64_t>{4});
    EXPECT_EQ(fixture.table.selectedRow(), 4);
    // A header takes no click.
    fixture.press(60);
    EXPECT_EQ(fixture.activated.size(), 1u);
    // The revision counts one change for the first press. Neither the double click on the row
    // already selected nor the click on the header adds to it.
    EXPECT_EQ(fixture.table.selectionRevision(), 1);
}

TEST(SidebarWindowTableView, ControlClickOpensTheRowsMenu) {
    TableFixture fixture;
    std::vector<std::int64_t> asked;
    fixture.table.menuForRow = [&](std::int64_t row) {
        asked.push_back(row);
        return std::make_unique<QMenu>();
    };
    // y = 30 is on row 1. Asking for its menu also selects that row, so the menu and the highlight
    // refer to the same item.
    EXPECT_NE(fixture.table.menuAt(QPoint(40, 30)), nullptr);
    EXPECT_EQ(fixture.table.selectedRow(), 1);
    EXPECT_EQ(fixture.table.menuAt(QPoint(40, 250)), nullptr);
    EXPECT_EQ(fixture.table.menuAt(QPoint(40, 60)), nullptr);
    // The provider was asked once only: empty space and the header at y = 60 are turned away
    // before it is called.
    EXPECT_EQ(asked, std::vector<std::int64_t>{1});
    // With Control held, a press on row 3 takes the menu path instead of the activation path, so
    // the activated list stays empty.
    fixture.press(86, Qt::ControlModifier);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(fixture.activated.empty());
}

TEST(SidebarWindowTableView, CancelAndCloseKeysMatchOnlyTheirModifiers) {
    TableFixture fixture;
    int escapes = 0;
    int closes = 0;
    std::vector<WindowListKeyboardAction> actions;
    fixture.table.performEscape = [&] { ++escapes; };
    fixture.table.closePanel = [&] { ++closes; };
    fixture.table.performKeyboardAction = [&](const WindowListKeyboardAction& action) { actions.push_back(action); };
    const auto type = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&fixture.table, &event);
    };
    // Escape cancels even with Shift or Alt held, whereas Super with the period or W key has to
    // match exactly; adding Shift there leaves both counters unchanged.
    type(Qt::Key_Escape, Qt::ShiftModifier);
    type(Qt::Key_Escape, Qt::AltModifier);
    type(Qt::Key_Period, Qt::MetaModifier);
    EXPECT_EQ(escapes, 3);
    type(Qt::Key_Period, Qt::MetaModifier | Qt::ShiftModifier);
    type(Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(escapes, 3);
    EXPECT_EQ(closes, 0);
    type(Qt::Key_W, Qt::MetaModifier);
    EXPECT_EQ(closes, 1);
    type(Qt::Key_Down, Qt::NoModifier);
    ASSERT_EQ(actions.size(), 1u);
    // The list's own key handling never moves the selection.
    type(Qt::Key_T, Qt::NoModifier);
    EXPECT_EQ(fixture.table.selectedRow(), -1);
}

TEST(SidebarTableAdapter, UpdatesTouchOnlyWhatChanged) {
    TableFixture fixture;
    int changed = 0;
    int resets = 0;
    // Connected after the fixture has applied its first rows, so that initial fill is not counted.
    QObject::connect(&fixture.adapter, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QObject::connect(&fixture.adapter, &QAbstractItemModel::modelReset, [&] { ++resets; });
    fixture.adapter.apply(SidebarTableUpdate(SidebarTableUpdate::None{}, false));
    fixture.adapter.apply(SidebarTableUpdate(SidebarTableUpdate::Rows{{3, 4}}, false));
    // Rows 3 and 4 are neighbours but are announced separately, one signal for each, and the empty
    // update adds none.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(resets, 0);
    fixture.adapter.apply(SidebarTableUpdate(SidebarTableUpdate::All{}, true));
    EXPECT_EQ(resets, 1);
}

TEST(SidebarTableAdapter, AHostileTitleShowsLiterally) {
    auto model = std::make_shared<SidebarResultsModel>(testOwnProcess);
    const std::string hostile = "<b>x</b>&y<img src=\"/tmp/x\">";
    model->apply(sidebarInput(sidebarSnapshot({sidebarWindow(1, hostile, 100)})), std::nullopt);
    SidebarTableAdapter adapter(model);
    adapter.apply(SidebarTableUpdate({}, model->rows(), true));
    // Window rows come after any application rows, so the only window is in the last row.
    const int row = static_cast<int>(model->rows().size()) - 1;
    WindowListItemCellView cell;
    ASSERT_TRUE(adapter.configureCell(cell, row));
    EXPECT_EQ(cell.title(), QString::fromStdString(hostile));
    EXPECT_EQ(adapter.data(adapter.index(row), Qt::DisplayRole).toString(), QString::fromStdString(hostile));
    EXPECT_TRUE(adapter.data(adapter.index(row), Qt::AccessibleTextRole).toString().startsWith("<b>x</b>&y"));
    // Cut in a narrow row, the tooltip is the title, escaped for the rich-text tooltip.
    cell.updateTitleToolTip(60);
    ASSERT_TRUE(cell.toolTip());
    EXPECT_EQ(*cell.toolTip(), QString::fromStdString(hostile));
    // The cell keeps the raw title and escaping is a separate step at display time, so the text is
    // not escaped twice and comparisons still see the real title.
    EXPECT_FALSE(PlainText::forRichTextWidget(*cell.toolTip()).contains("<img"));
}

// MARK: - Icons

TEST(SidebarIconProvider, PreparesTwoBitmapsAndForgetsProcessesThatAreGone) {
    auto source = std::make_shared<FakeIconSource>();
    source->running[412] = solidIcon(48, 0xff00ff00u);
    SidebarIconProvider provider(source);
    EXPECT_EQ(SidebarIconProvider::cacheKey("", 412), "pid-412");
    const QIcon icon = provider.icon("", 412);
    EXPECT_EQ(icon.pixmap(QSize(30, 30), 1.0).size(), QSize(30, 30));
    // The same 30-point icon at a scale of 2 has to yield 60 real pixels, which shows that a
    // second, larger bitmap was prepared and not just the first one returned.
    EXPECT_EQ(icon.pixmap(QSize(30, 30), 2.0).size(), QSize(60, 60));
    EXPECT_EQ(icon.pixmap(QSize(30, 30), 2.0).toImage().pixelColor(30, 30), QColor(0, 255, 0));
    provider.icon("", 412);
    // The second request for the same process is answered from the cache, so the source has still
    // been asked once.
    EXPECT_EQ(source->runningRequests, 1);

    // Without any icon: the symbolic window picture, passed through as it is.
    const QIcon symbol = provider.icon("org.example.plain", 500);
    EXPECT_TRUE(symbol.isMask());

    // The argument lists the processes to keep. 412 is not in it, so its entry goes, while the
    // entry stored under an application identifier stays.
    provider.dropProcessEntries({500});
    EXPECT_FALSE(provider.contains("pid-412"));
    EXPECT_TRUE(provider.contains("org.example.plain"));
}

// MARK: - Reveal view

TEST(SidebarRevealView, PlacesItsContentByEdgeAndKeepsItsLayoutSize) {
    auto* content = new QWidget;
    content->resize(200, 400);
    SidebarRevealView view(content);
    view.show();
    struct Step {
        const char* name;
        std::function<void()> act;
        QRect expected;
    };
    // The steps run in order on one view and build on each other, so their order matters. When the
    // right edge reveals, x is the view's width minus the content's: 1 - 200 = -199 and 60 - 200 =
    // -140. Keeping the leading content puts x at 0 although the view is still 60 wide, and a
    // left-edge reveal also starts at 0 but takes the new layout width of 210.
    const std::vector<Step> steps{
        {"initial", [] {}, QRect(0, 0, 200, 400)},
        {"a 1-pixel strip never shrinks it", [&] { view.resize(1, 400); }, QRect(-199, 0, 200, 400)},
        {"a collapsed height never shrinks it", [&] { view.resize(1, 4); }, QRect(-199, 0, 200, 400)},
        {"right edge while widening", [&] { view.beginReveal(200, SidebarScreenEdge::right, false); view.resize(60, 400); },
         QRect(-140, 0, 200, 400)},
        {"keeping the leading content", [&] { view.beginReveal(200, SidebarScreenEdge::right, true); },
         QRect(0, 0, 200, 400)},
        {"left edge", [&] { view.endReveal(); view.beginReveal(210, SidebarScreenEdge::left, false); view.resize(80, 400); },
         QRect(0, 0, 210, 400)},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(view.content().geometry(), step.expected) << step.name;
    }
}

}  // namespace
