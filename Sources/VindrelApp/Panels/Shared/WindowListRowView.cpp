/*
 * Turns a row's selection, emphasis and hover state into at most one rounded background. State is
 * kept in flags, and markNeedsDisplay passes repaint requests to the owner through needsDisplay;
 * nothing is painted until draw is called. draw picks one branch by selected_, so selection wins
 * over hover, and both branches end in fill, which insets the row.
 */
#include "VindrelApp/Panels/Shared/WindowListRowView.hpp"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

#include "VindrelApp/Support/PanelColors.hpp"

namespace vindrel {

void WindowListRowView::setSelected(bool selected) {
    selected_ = selected;
    // Runs after selected_ is stored, so a callback that asks isSelected gets the new value.
    if (selectionInvalidated) selectionInvalidated();
    markNeedsDisplay();
}

void WindowListRowView::setEmphasized(bool emphasized) {
    // While alwaysEmphasizesSelection_ is on, a false from the caller is still stored as true.
    emphasized_ = emphasized || alwaysEmphasizesSelection_;
    markNeedsDisplay();
}

void WindowListRowView::setAlwaysEmphasizesSelection(bool always) {
    alwaysEmphasizesSelection_ = always;
    if (always) emphasized_ = true;
}

void WindowListRowView::mouseEntered() {
    const bool was = hovering_;
    hovering_ = true;
    // Only a change of state asks for a repaint, so repeated enter events cost nothing.
    if (!was) markNeedsDisplay();
}

void WindowListRowView::mouseExited() {
    const bool was = hovering_;
    hovering_ = false;
    if (was) markNeedsDisplay();
}

void WindowListRowView::draw(QPainter& painter, const QRectF& rowRect, const QPalette& palette) {
    if (selected_) {
        drawSelection(painter, rowRect, palette);
    } else {
        drawBackground(painter, rowRect, palette);
    }
}

void WindowListRowView::drawSelection(QPainter& painter, const QRectF& rowRect, const QPalette& palette) {
    if (selectionDrawn) selectionDrawn();
    fill(painter, rowRect, selectedFill(palette));
}

void WindowListRowView::drawBackground(QPainter& painter, const QRectF& rowRect, const QPalette& palette) {
    // Checked again here because this method is public: a direct call for a selected row paints
    // nothing.
    if (!selected_ && hovering_) fill(painter, rowRect, hoverFill(palette));
}

QRectF WindowListRowView::backgroundRect(const QRectF& rowRect) {
    // A row of 200 by 28 at the origin gives 188 by 24 at (6, 2).
    return rowRect.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
}

QColor WindowListRowView::selectedFill(const QPalette& palette) const {
    const QColor accent = PanelColors::accent(palette);
    // The || binds before the ?:, so either flag gives the opaque accent; with neither it is drawn
    // at 0.12 alpha.
    return alwaysEmphasizesSelection_ || emphasized_ ? accent : PanelColors::withAlpha(accent, 0.12);
}

QColor WindowListRowView::hoverFill(const QPalette& palette) {
    return PanelColors::withAlpha(PanelColors::label(palette), 0.055);
}

void WindowListRowView::fill(QPainter& painter, const QRectF& rowRect, const QColor& color) const {
    QPainterPath path;
    path.addRoundedRect(backgroundRect(rowRect), backgroundCornerRadius, backgroundCornerRadius);
    // The painter belongs to the caller, so the antialiasing hint is undone after the fill.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.restore();
}

void WindowListRowView::markNeedsDisplay() const {
    if (needsDisplay) needsDisplay();
}

}  // namespace vindrel
