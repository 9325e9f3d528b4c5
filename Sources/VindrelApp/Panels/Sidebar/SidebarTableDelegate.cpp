/*
 * Draws sidebar rows by pulling their content from the adapter at paint time, so it stores nothing
 * per row. A header is drawn directly as text; other rows fill one shared cell, which is painted
 * over a row background made anew for each call. The tooltip path fills that same cell again,
 * because the last row painted need not be the one under the pointer. When the parent is the
 * sidebar table, a callback for recording drawn selections is attached as well; with another
 * parent the rows still paint.
 */
#include "VindrelApp/Panels/Sidebar/SidebarTableDelegate.hpp"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include "VindrelApp/Panels/Shared/WindowListRowView.hpp"
#include "VindrelApp/Panels/Shared/WindowListViewSetup.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

SidebarTableDelegate::SidebarTableDelegate(SidebarTableAdapter& adapter, QObject* parent)
    : QAbstractItemDelegate(parent), adapter_(adapter) {}

void SidebarTableDelegate::paintHeader(QPainter& painter, const QRect& rect, const QPalette& palette,
                                       const QString& title) const {
    const QFont font = PanelFonts::system(headerFontSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    // Clamped so that a very narrow row gives an empty clip: a width of 20 less two insets of 12
    // would otherwise be -4.
    const QRectF clip(rect.left() + headerInset, rect.top(), std::max(0, rect.width() - 2 * headerInset), rect.height());
    // One painter serves many rows, so the clip, font and pen set here must not carry over to the
    // next one.
    painter.save();
    // Cut at the edge, not elided.
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(PanelColors::secondaryLabel(palette));
    // drawText takes the baseline. QRect::bottom() is one less than the true lower edge, hence the
    // + 1: a 22-point row at top 0 has bottom 21, so its edge is 22 and the descent ends at 19.
    painter.drawText(QPointF(clip.left(), rect.bottom() + 1 - headerBottomInset - metrics.descent()),
                     PlainText::singleLine(title));
    painter.restore();
}

void SidebarTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (painter == nullptr || !index.isValid()) return;
    // Asked first, because configureCell refuses headers and they would then not be drawn at all.
    if (const auto title = adapter_.headerTitle(index.row())) {
        paintHeader(*painter, option.rect, option.palette, *title);
        return;
    }
    if (!adapter_.configureCell(cell_, index.row())) return;
    auto* table = dynamic_cast<SidebarWindowTableView*>(parent());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    WindowListRowView row;
    row.setAlwaysEmphasizesSelection(true);
    row.setEmphasized(true);
    if (table != nullptr) {
        const int drawnRow = index.row();
        row.selectionDrawn = [table, drawnRow] {
            // Rows are recorded one higher than their index, so row 0 is sent as 1.
            table->recordInput(DiagnosticEventName::highlightRender,
                               {{DiagnosticMetric::candidateRowPlusOne, static_cast<double>(drawnRow + 1)}});
        };
    }
    row.setSelected(selected);
    // The row view lives for this one call and has seen no pointer events, so hovering is replayed
    // from the style option.
    if (option.state.testFlag(QStyle::State_MouseOver)) row.mouseEntered();
    row.draw(*painter, option.rect, option.palette);
    cell_.updateTitleToolTip(option.rect.width());
    // Set for both cases, since configureCell leaves it alone and the cell would otherwise keep
    // the style of the row painted before.
    cell_.backgroundStyle = selected ? WindowListItemCellView::BackgroundStyle::emphasized
                                     : WindowListItemCellView::BackgroundStyle::normal;
    cell_.paint(*painter, option.rect, option.palette);
}

QSize SidebarTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The heights are whole numbers (22, 28, or 34 outside the list), so the cast to int loses
    // nothing.
    return {option.rect.width(), static_cast<int>(adapter_.heightOfRow(index.row()))};
}

bool SidebarTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) return false;
    // A header or missing row takes down a tip left from another row, and still counts as handled.
    if (!adapter_.configureCell(cell_, index.row())) {
        QToolTip::hideText();
        return true;
    }
    // Whether the title is cut depends on the width, so this has to follow the refill and precede
    // reading the tooltip.
    cell_.updateTitleToolTip(option.rect.width());
    const QString text = cell_.toolTip().value_or(QString());
    WindowListViewSetup::showToolTip(text, event->globalPos(), view);
    return true;
}

}  // namespace vindrel
