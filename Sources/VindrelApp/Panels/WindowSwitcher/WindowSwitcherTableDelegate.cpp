/*
 * Draws a result row by fetching its cell from the adapter and painting it over a row background
 * in the rectangle Qt passes in. Tooltips take the same way to the cell. The adapter may give a
 * cell to another row later, so the pointer is used within one call only; a row without a cell is
 * neither painted nor given a tooltip.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableDelegate.hpp"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include "VindrelApp/Panels/Shared/WindowListRowView.hpp"
#include "VindrelApp/Panels/Shared/WindowListViewSetup.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

WindowSwitcherTableDelegate::WindowSwitcherTableDelegate(WindowSwitcherTableAdapter& adapter, QObject* parent)
    : QAbstractItemDelegate(parent), adapter_(adapter) {}

void WindowSwitcherTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    RecentWindowCellView* cell = adapter_.cell(index.row());
    if (cell == nullptr) return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    WindowListRowView row;
    row.setAlwaysEmphasizesSelection(true);
    row.setSelected(selected);
    // The row view is made anew for each paint and remembers nothing, so the hover state is passed
    // to it from the option every time.
    if (option.state.testFlag(QStyle::State_MouseOver)) row.mouseEntered();
    row.draw(*painter, option.rect, option.palette);
    // A cell may have been drawn before at another width or selection state, so both are set ahead
    // of its painting.
    cell->setCellWidth(option.rect.width());
    cell->setBackgroundStyle(selected ? RecentWindowCellView::BackgroundStyle::emphasized
                                      : RecentWindowCellView::BackgroundStyle::normal);
    cell->paint(*painter, option.rect, option.palette);
}

QSize WindowSwitcherTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), WindowSwitcherTableAdapter::rowHeight};
}

bool WindowSwitcherTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) return false;
    RecentWindowCellView* cell = adapter_.cell(index.row());
    if (cell == nullptr) return false;
    const bool overWindowPart = cell->windowCellRect(option.rect).contains(event->pos());
    // A title without a tooltip gives an empty text, and the event still counts as handled.
    const QString text = overWindowPart ? cell->windowCell().toolTip().value_or(QString()) : cell->applicationToolTip();
    WindowListViewSetup::showToolTip(text, event->globalPos(), view);
    return true;
}

}  // namespace vindrel
