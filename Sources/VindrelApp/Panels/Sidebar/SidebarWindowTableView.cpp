/*
 * Turns pointer, click, menu and key events on the list into selected rows and calls to the
 * owner's callbacks, and describes each step to a diagnostics capture that is recording. Moves,
 * clicks and menu requests ask selectableRow for a permitted row and then change the selection
 * through selectRow, which also counts the change. Move, press, key and menu handling sets
 * inputReason_ for its duration, so records written deeper in the call carry their cause. A
 * pointer move must be sampled before its row is looked up, because sampling decides whether the
 * lookup's verdict is recorded.
 */
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"

#include <QtCore/QThread>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Shared/WindowListViewSetup.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCancelShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCloseShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"

namespace vindrel {

// A press that translated to no key code never matches; the optional is tested before it is read.
bool sidebarPanelCloseShortcutMatches(const TranslatedKeyPress& key) {
    return key.keyCode && PanelCloseShortcut::shouldClose(*key.keyCode, key.command, key.control, key.option, key.shift);
}

bool sidebarPanelCancelShortcutMatches(const TranslatedKeyPress& key) {
    return key.keyCode && PanelCancelShortcut::shouldCancel(*key.keyCode, key.command, key.control, key.option, key.shift);
}

namespace {

// Restores what the table was handling when a handler ends.
class InputReasonScope {
public:
    // The old value is saved before it is overwritten, so scopes nest. A Control-click goes from 0
    // to mouseDown (2), to contextMenu (4) inside menuAt, then back to 2 and 0.
    InputReasonScope(int& reason, int during) : reason_(reason), previous_(reason) { reason_ = during; }
    ~InputReasonScope() { reason_ = previous_; }
    InputReasonScope(const InputReasonScope&) = delete;
    InputReasonScope& operator=(const InputReasonScope&) = delete;

private:
    int& reason_;
    int previous_;
};

double timestampMs(const QInputEvent& event) { return static_cast<double>(event.timestamp()); }

}  // namespace

// Without a clock the system clock is used, so clock_ is never null when hover sampling reads it.
SidebarWindowTableView::SidebarWindowTableView(XKeyCodeLookup keyCodeLookup, std::shared_ptr<const Clock> clock,
                                               QWidget* parent)
    : QListView(parent),
      keyCodeLookup_(std::move(keyCodeLookup)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
    WindowListViewSetup::configure(*this);
    // Hover selection: X11 reports motion to the panel even while another window has the keyboard.
    setMouseTracking(true);
    // Moves arrive at the viewport, which has its own tracking flag. Without it Qt reports motion
    // there only while a button is held.
    viewport()->setMouseTracking(true);
    // The capture field is still empty during construction, so this record can only reach the
    // application's shared controller.
    recordInput(DiagnosticEventName::trackingState, {{DiagnosticMetric::trackingOptions, trackingOptions}});
}

SidebarWindowTableView::~SidebarWindowTableView() = default;

// The table's own capture takes precedence over the shared one. The pointer is borrowed and may be
// null, so callers test it.
DiagnosticCaptureController* SidebarWindowTableView::captureController() const {
    return capture ? capture.get() : DiagnosticCaptureController::shared().get();
}

bool SidebarWindowTableView::isRecording() const {
    const DiagnosticCaptureController* controller = captureController();
    return controller != nullptr && controller->isRecording();
}

QWidget* SidebarWindowTableView::alertParent() const { return window(); }

// Gives -1 without a selection model or a selected row. The "plus one" metrics rely on this: no
// row becomes 0 and row 0 becomes 1.
std::int64_t SidebarWindowTableView::selectedRow() const {
    if (selectionModel() == nullptr) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Writes one record before the change and one after it, both with the old row read at the start.
// Going from row 2 to row 5, both say old 3 and requested 6, while the actual row in them is 3,
// then 6. A row outside the model leaves the selection alone but still raises the revision and
// writes both records.
void SidebarWindowTableView::selectRow(std::int64_t row) {
    const std::int64_t old = selectedRow();
    ++selectionRevision_;
    const auto record = [&](double phase) {
        recordInput(DiagnosticEventName::selectionUpdate, {{DiagnosticMetric::phase, phase},
                                                           {DiagnosticMetric::oldRowPlusOne, static_cast<double>(old + 1)},
                                                           {DiagnosticMetric::requestedRowPlusOne, static_cast<double>(row + 1)}});
    };
    record(0);
    if (model() != nullptr && selectionModel() != nullptr && row >= 0 && row < model()->rowCount()) {
        // ClearAndSelect drops the former row in the same step, so observers never see an empty
        // selection in between.
        selectionModel()->setCurrentIndex(model()->index(static_cast<int>(row), 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    record(1);
}

// Writes a single record, with phase 1 and requested row 0 for "no row". Only the selection is
// cleared; Qt's current index stays where it was.
void SidebarWindowTableView::deselectAll() {
    const std::int64_t old = selectedRow();
    ++selectionRevision_;
    if (selectionModel() != nullptr) selectionModel()->clearSelection();
    recordInput(DiagnosticEventName::selectionUpdate, {{DiagnosticMetric::phase, 1},
                                                       {DiagnosticMetric::oldRowPlusOne, static_cast<double>(old + 1)},
                                                       {DiagnosticMetric::requestedRowPlusOne, 0}});
}

// Rows outside the model are ignored, so a row number that a shrinking list left behind does no
// harm here.
void SidebarWindowTableView::scrollRowToVisible(std::int64_t row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
    scrollTo(model()->index(static_cast<int>(row), 0));
}

double SidebarWindowTableView::visibleHeight() const { return viewport()->height(); }

void SidebarWindowTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    // Leaves before indexes() expands the ranges into a list, work that is needed only for the
    // records.
    if (!isRecording()) return;
    // Deselected rows come first. A change from row 2 to row 5 records candidates 3 and 6, then
    // one selectionChanged.
    for (const QItemSelection* changed : {&deselected, &selected}) {
        for (const QModelIndex& index : changed->indexes()) {
            recordInput(DiagnosticEventName::highlightInvalidated,
                        {{DiagnosticMetric::candidateRowPlusOne, static_cast<double>(index.row() + 1)}});
        }
    }
    recordInput(DiagnosticEventName::selectionChanged, {});
}

// The table's state is gathered only after the recording test, so a handler may call this for each
// event at little cost when no capture runs.
void SidebarWindowTableView::recordInput(DiagnosticEventName name, const DiagnosticMetrics& metrics) {
    DiagnosticCaptureController* controller = captureController();
    if (controller == nullptr || !controller->isRecording()) return;
    controller->recordSidebarInput(name, [&] {
        const QWidget* panel = window();
        // internalWinId only reads the identifier, where winId would create a native window as a
        // side effect. It is 0 until the window has one.
        const auto windowID = panel != nullptr ? static_cast<double>(panel->internalWinId()) : 0.0;
        const std::int64_t selected = selectedRow();
        DiagnosticMetrics recorded{
            {DiagnosticMetric::sidebarWindowID, windowID < 1 ? 0.0 : windowID},
            {DiagnosticMetric::dataGeneration, static_cast<double>(diagnosticGeneration)},
            {DiagnosticMetric::selectionRevision, static_cast<double>(selectionRevision_)},
            {DiagnosticMetric::actualRowPlusOne, static_cast<double>(selected + 1)},
            {DiagnosticMetric::inputReason, static_cast<double>(inputReason_)},
            {DiagnosticMetric::contextMenuOpen, isContextMenuOpen ? 1.0 : 0.0},
            {DiagnosticMetric::keyWindow, panel != nullptr && panel->isActiveWindow() ? 1.0 : 0.0},
            {DiagnosticMetric::appActive, QGuiApplication::applicationState() == Qt::ApplicationActive ? 1.0 : 0.0},
            {DiagnosticMetric::acceptsMouseMoved, viewport()->hasMouseTracking() ? 1.0 : 0.0},
            {DiagnosticMetric::ignoresMouse,
             panel != nullptr && panel->testAttribute(Qt::WA_TransparentForMouseEvents) ? 1.0 : 0.0},
            {DiagnosticMetric::isMainThread, QThread::currentThread() == qApp->thread() ? 1.0 : 0.0},
            {DiagnosticMetric::trackingOptions, trackingOptions},
        };
        // The callback is also asked when nothing is selected and then receives -1, so it must
        // accept that value.
        if (diagnosticIdentity) {
            for (const auto& [metric, value] : diagnosticIdentity(selected)) recorded.set(metric, value);
        }
        for (const auto& [metric, value] : metrics) recorded.set(metric, value);
        return recorded;
    });
}

// Reasons: 0 accepted, 1 menu open, 2 no visible window, 3 table hidden, 4 outside the viewport, 5
// no row there, 6 refused by the adapter. Delegate: 0 not asked, 1 refused, 2 agreed, 3 no
// adapter. The flag is up only during a sampled move, so the same lookup made for a click or a
// menu writes nothing.
void SidebarWindowTableView::recordHoverDecision(int reason, std::int64_t row, int delegate) {
    if (!recordsHoverDecision_) return;
    recordInput(DiagnosticEventName::hoverDecision, {{DiagnosticMetric::rejectReason, static_cast<double>(reason)},
                                                     {DiagnosticMetric::candidateRowPlusOne, row < 0 ? 0.0 : static_cast<double>(row + 1)},
                                                     {DiagnosticMetric::delegateDecision, static_cast<double>(delegate)}});
}

// The first test that fails decides the recorded reason, so the order of the tests is part of what
// a capture means. An empty result tells the caller to leave the selection as it is.
std::optional<std::int64_t> SidebarWindowTableView::selectableRow(const QPoint& position) {
    const QWidget* panel = window();
    if (panel == nullptr || !panel->isVisible()) {
        recordHoverDecision(2, -1, 0);
        return std::nullopt;
    }
    // Not visible: hidden itself or below a hidden ancestor.
    if (!isVisible()) {
        recordHoverDecision(3, -1, 0);
        return std::nullopt;
    }
    // Looked up before the bounds test so that a rejection for a point outside the viewport can
    // still name the row found there.
    const QModelIndex index = indexAt(position);
    const std::int64_t row = index.isValid() ? index.row() : -1;
    if (!viewport()->rect().contains(position)) {
        recordHoverDecision(4, row, 0);
        return std::nullopt;
    }
    if (row < 0 || model() == nullptr || row >= model()->rowCount()) {
        recordHoverDecision(5, row, 0);
        return std::nullopt;
    }
    // With no adapter to ask, each row of the model may be selected.
    if (adapter == nullptr) {
        recordHoverDecision(0, row, 3);
        return row;
    }
    if (!adapter->shouldSelectRow(static_cast<int>(row))) {
        recordHoverDecision(6, row, 1);
        return std::nullopt;
    }
    recordHoverDecision(0, row, 2);
    return row;
}

void SidebarWindowTableView::sampleHover(const QMouseEvent& event) {
    // Lowered first, so each early return below also mutes the hover decision of this move.
    recordsHoverDecision_ = false;
    DiagnosticCaptureController* controller = captureController();
    if (controller == nullptr || !controller->isRecording()) return;
    const Uuid session = controller->recording()->sessionID();
    // A new capture session starts its counts at zero and forgets the last sample, so nothing
    // carries over from the previous one.
    if (hoverSession_ != session) {
        hoverSession_ = session;
        rawHoverCount_ = 0;
        sampledHoverCount_ = 0;
        lastHoverTime_ = -std::numeric_limits<double>::infinity();
        // -1 already stands for "no row", so -2 matches no lookup result and the first move of a
        // session is always sampled.
        lastHoverRow_ = -2;
    }
    // Counted before the limit is applied, so the raw count minus the sampled count is the number
    // of moves skipped.
    ++rawHoverCount_;
    const double now = clock_->now();
    const QModelIndex index = indexAt(event.position().toPoint());
    const std::int64_t row = index.isValid() ? index.row() : -1;
    // Only a move on the last sampled row is held back. With row 4 at 10.00 s, row 4 at 10.02, row
    // 5 at 10.03 and row 5 at 10.09, the second is skipped and the raw count ends at 4, the
    // sampled count at 3.
    if (row == lastHoverRow_ && now - lastHoverTime_ < hoverSamplingInterval) return;
    recordsHoverDecision_ = true;
    ++sampledHoverCount_;
    lastHoverTime_ = now;
    lastHoverRow_ = row;
    // X event times are the server's milliseconds, not our uptime: the age is only as good as the two agree.
    const double timestamp = timestampMs(event);
    recordInput(DiagnosticEventName::hoverReceived,
                {{DiagnosticMetric::eventTimestampMs, std::max(0.0, timestamp)},
                 {DiagnosticMetric::eventAgeMs, std::max(0.0, now * 1000 - timestamp)},
                 {DiagnosticMetric::rawEventCount, static_cast<double>(rawHoverCount_)},
                 {DiagnosticMetric::sampledEventCount, static_cast<double>(sampledHoverCount_)}});
}

// Qt's own move handling is not called, as it could drag out a selection past selectRow.
void SidebarWindowTableView::mouseMoveEvent(QMouseEvent* event) {
    sampleHover(*event);
    {
        const InputReasonScope reason(inputReason_, mouseMoved);
        // While the menu is open the selection stays on the row it was opened for, wherever the
        // pointer goes.
        if (isContextMenuOpen) {
            recordHoverDecision(1, -1, 0);
        } else if (const auto row = selectableRow(event->position().toPoint()); row && *row != selectedRow()) {
            // Reached only when the row differs from the selected one, so moving within a row
            // raises no revision and writes no selection records.
            selectRow(*row);
        }
    }
    // Lowered again so that a later click or menu lookup is not recorded as a hover decision.
    recordsHoverDecision_ = false;
    event->accept();
}

// popup returns at once, so the menu must outlive this call; contextMenu_ keeps it alive.
void SidebarWindowTableView::popUpMenu(QMenu* menu, const QPoint& globalPosition) {
    if (menu != nullptr) menu->popup(globalPosition);
}

// The press is recorded before the menu test, so clicks that are then ignored still appear in a
// capture. Qt's press handling is skipped, which leaves selection to selectRow.
void SidebarWindowTableView::mousePressEvent(QMouseEvent* event) {
    const InputReasonScope reason(inputReason_, mouseDown);
    recordInput(DiagnosticEventName::sidebarClick,
                {{DiagnosticMetric::eventTimestampMs, std::max(0.0, timestampMs(*event))}, {DiagnosticMetric::phase, 0}});
    event->accept();
    if (isContextMenuOpen) return;
    const QPoint position = event->position().toPoint();
    // Qt sends no context-menu event for a left button, so Control-click opens the menu from here.
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier)) {
        popUpMenu(menuAt(position), event->globalPosition().toPoint());
        return;
    }
    // A right click opens the menu through the context-menu event that follows it.
    if (event->button() != Qt::LeftButton) return;
    if (const auto row = selectableRow(position)) {
        // Selected first, so activateRow already finds the clicked row selected.
        selectRow(*row);
        if (activateRow) activateRow(*row);
    }
}

void SidebarWindowTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click already chose the row; later clicks of a multiple click do nothing.
    event->accept();
}

// Phase 1 is the counterpart of the phase 0 written by the press; nothing is selected or activated
// on release.
void SidebarWindowTableView::mouseReleaseEvent(QMouseEvent* event) {
    recordInput(DiagnosticEventName::sidebarClick,
                {{DiagnosticMetric::eventTimestampMs, std::max(0.0, timestampMs(*event))}, {DiagnosticMetric::phase, 1}});
    QListView::mouseReleaseEvent(event);
}

// The menu is built before the selection is touched, so a refused row or one without a menu leaves
// both the selection and the previous menu unchanged.
QMenu* SidebarWindowTableView::menuAt(const QPoint& viewportPosition) {
    const InputReasonScope reason(inputReason_, contextMenu);
    const auto row = selectableRow(viewportPosition);
    if (!row || !menuForRow) return nullptr;
    std::unique_ptr<QMenu> menu = menuForRow(*row);
    if (!menu) return nullptr;
    selectRow(*row);
    scrollRowToVisible(*row);
    // This destroys the previous menu. The returned pointer is borrowed and stays valid until the
    // next menu replaces it.
    contextMenu_ = std::move(menu);
    return contextMenu_.get();
}

void SidebarWindowTableView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // Asking for another menu now could replace, and so destroy, the one on screen.
    if (isContextMenuOpen) return;
    popUpMenu(menuAt(event->pos()), event->globalPos());
}

bool SidebarWindowTableView::event(QEvent* event) {
    // The close key is claimed before shortcuts see it, so the key press below handles it.
    if (event->type() == QEvent::ShortcutOverride && closePanel) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver an ordinary key press. Without a closePanel
        // callback the key is left to the shortcuts.
        if (sidebarPanelCloseShortcutMatches(KeyEventTranslation::translate(*key, keyCodeLookup_))) {
            key->accept();
            return true;
        }
    }
    return QListView::event(event);
}

// Runs the same callback as the cancel keys and does nothing when none is set.
void SidebarWindowTableView::cancelOperation() {
    if (performEscape) performEscape();
}

// Tries close, cancel, refresh and list keys in that order. A close or cancel key whose callback
// is unset falls through to the later tests instead of being dropped.
void SidebarWindowTableView::keyPressEvent(QKeyEvent* event) {
    const InputReasonScope reason(inputReason_, keyDown);
    const TranslatedKeyPress key = KeyEventTranslation::translate(*event, keyCodeLookup_);
    // Accepted up front, so only the path that calls ignore below passes the key on to the parent.
    event->accept();
    if (sidebarPanelCloseShortcutMatches(key) && closePanel) {
        closePanel();
        return;
    }
    if (sidebarPanelCancelShortcutMatches(key) && performEscape) {
        performEscape();
        return;
    }
    if (refreshWindowList && refreshWindowList(*event)) return;
    const std::optional<WindowListKeyboardAction> action =
        key.keyCode ? WindowListKeyboardShortcut::action(*key.keyCode, key.command, key.control, key.option, key.shift)
                    : std::nullopt;
    if (!action) {
        // Not a list key: it goes on to the panel. The list's own key handling would move the selection
        // behind the wrappers' back.
        event->ignore();
        return;
    }
    // A list key is consumed even when no callback is set.
    if (performKeyboardAction) performKeyboardAction(*action);
}

}  // namespace vindrel
