/*
 * Implements the switcher's result list on top of QListView, turning key, pointer, menu and paint
 * events into selection changes or calls to installed callbacks. A key press is offered to the
 * hold callback first, then to the shared key routing, then to the Escape handler, and last to
 * QListView. Selection changes made by this class go through selectOnly(), so a single row stays
 * selected. Callbacks may be unset, and each one called here is tested first.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include "VindrelApp/Panels/Shared/WindowListViewSetup.hpp"

namespace vindrel {

bool isModifierKeyEvent(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

namespace SwitcherViewKeys {

bool claimCloseShortcut(QEvent& event, const XKeyCodeLookup& lookup, const std::function<void()>& closePanel) {
    // The type test also guards the cast below, which is valid only for key events.
    if (event.type() != QEvent::ShortcutOverride || !closePanel) return false;
    auto& keyEvent = static_cast<QKeyEvent&>(event);
    if (!switcherPanelCloseShortcutMatches(KeyEventTranslation::translate(keyEvent, lookup))) return false;
    keyEvent.accept();
    return true;
}

bool offerModifierKey(const QKeyEvent& event, const std::function<bool(const QKeyEvent&)>& holdShortcutReleased) {
    // The order matters: ordinary keys never reach the callback, and an empty callback is never
    // called.
    return isModifierKeyEvent(event) && holdShortcutReleased && holdShortcutReleased(event);
}

}  // namespace SwitcherViewKeys

WindowResultTableView::WindowResultTableView(XKeyCodeLookup keyCodeLookup, QWidget* parent)
    : QListView(parent), keyCodeLookup_(std::move(keyCodeLookup)) {
    // QListView may then measure one item and reuse its size, which is right only while all rows
    // have the same height.
    setUniformItemSizes(true);
    WindowListViewSetup::configure(*this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(false);
}

void WindowResultTableView::setSelectsRowsOnMouseMovement(bool selects) {
    if (selects == selectsRowsOnMouseMovement_) return;
    selectsRowsOnMouseMovement_ = selects;
    setMouseTracking(selects);
    viewport()->setMouseTracking(selects);
}

std::int64_t WindowResultTableView::selectedRow() const {
    // A view has no selection model until it gets a model, so this counts as no selection.
    if (selectionModel() == nullptr) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void WindowResultTableView::selectOnly(int row) {
    if (model() == nullptr || selectionModel() == nullptr) return;
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void WindowResultTableView::selectRowAndScrollToVisible(std::int64_t row) {
    // The range is tested on the 64-bit value, so a huge row cannot wrap into a valid one when
    // narrowed to int.
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
    selectOnly(static_cast<int>(row));
    scrollTo(model()->index(static_cast<int>(row), 0));
}

void WindowResultTableView::selectOnlyRow(std::int64_t row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
    selectOnly(static_cast<int>(row));
}

// Returning false makes Qt deliver Tab and Backtab to keyPressEvent as ordinary keys.
bool WindowResultTableView::focusNextPrevChild(bool) { return false; }

double WindowResultTableView::visibleHeight() const { return viewport()->height(); }

std::pair<int, int> WindowResultTableView::visibleRowRange() const {
    const int count = model() != nullptr ? model()->rowCount() : 0;
    // An end of -1 before a start of 0 makes last - first + 1 come to 0 rows.
    if (count == 0 || viewport()->height() <= 0) return {0, -1};
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid()) return {0, -1};
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    // A short list leaves the bottom point over empty space: 3 rows of 28 pixels in a 200-pixel
    // viewport give {0, 2}.
    return {top.row(), bottom.isValid() ? bottom.row() : count - 1};
}

bool WindowResultTableView::event(QEvent* event) {
    // The key equivalent: claims the close shortcut, which the key press then handles.
    if (SwitcherViewKeys::claimCloseShortcut(*event, keyCodeLookup_, closePanel)) return true;
    return QListView::event(event);
}

void WindowResultTableView::keyPressEvent(QKeyEvent* event) {
    if (SwitcherViewKeys::offerModifierKey(*event, holdShortcutReleased)) return;
    // A modifier that the hold callback did not consume skips the key routing and the Escape
    // handling.
    if (isModifierKeyEvent(*event)) {
        QListView::keyPressEvent(event);
        return;
    }
    const TranslatedKeyPress key = KeyEventTranslation::translate(*event, keyCodeLookup_);
    if (SwitcherKeyRouting::resultTableKeyDown(key, *event, *this)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    QListView::keyPressEvent(event);
}

void WindowResultTableView::keyReleaseEvent(QKeyEvent* event) {
    if (SwitcherViewKeys::offerModifierKey(*event, holdShortcutReleased)) return;
    QListView::keyReleaseEvent(event);
}

void WindowResultTableView::cancelOperation() {
    if (performEscape) performEscape();
}

void WindowResultTableView::mouseMoveEvent(QMouseEvent* event) {
    // Moves are not passed on to QListView in any case, so its own drag handling does not run.
    if (!selectsRowsOnMouseMovement_) return;
    if (window() == nullptr || !window()->isVisible() || !isVisible()) return;
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !viewport()->rect().contains(position)) return;
    const int row = index.row();
    // Skipping the row already selected avoids setting the selection again for each small move
    // within it.
    if (row < 0 || model() == nullptr || row >= model()->rowCount() || row == selectedRow()) return;
    selectOnly(row);
}

QMenu* WindowResultTableView::menuAt(const QPoint& viewportPosition) {
    const QModelIndex index = indexAt(viewportPosition);
    if (!index.isValid()) return nullptr;
    selectRowAndScrollToVisible(index.row());
    return menuForRow ? menuForRow(index.row()) : nullptr;
}

void WindowResultTableView::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once instead of waiting for a choice. The event is accepted even without
    // a menu, so it does not travel on to the parent widget.
    if (QMenu* menu = menuAt(event->pos())) menu->popup(event->globalPos());
    event->accept();
}

void WindowResultTableView::paintEvent(QPaintEvent* event) {
    if (nextDraw_) {
        // The member is cleared before the call, so a hook that installs another one leaves it in
        // place for the following paint.
        const std::function<void()> hook = std::exchange(nextDraw_, nullptr);
        hook();
    }
    QListView::paintEvent(event);
}

}  // namespace vindrel
