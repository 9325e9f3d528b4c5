#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <functional>

class QPainter;
class QPalette;

namespace vindrel {

// The background of one row of a window list, painted by the list's item delegate: an inset rounded
// rectangle in the accent colour for the selected row, a faint tint under the pointer.
class WindowListRowView {
public:
    static constexpr double horizontalInset = 6;
    static constexpr double verticalInset = 2;
    static constexpr double backgroundCornerRadius = 5;

    // Called each time the selected state is set.
    std::function<void()> selectionInvalidated;
    // Called each time the selection is drawn.
    std::function<void()> selectionDrawn;
    // The owner repaints the row.
    std::function<void()> needsDisplay;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isEmphasized() const { return alwaysEmphasizesSelection_ || emphasized_; }
    void setEmphasized(bool emphasized);
    bool alwaysEmphasizesSelection() const { return alwaysEmphasizesSelection_; }
    // On also sets the emphasized state: selections are then always drawn opaque.
    void setAlwaysEmphasizesSelection(bool always);
    bool isHovering() const { return hovering_; }

    void mouseEntered();
    void mouseExited();

    // The selected background, or the hover tint when hovered and not selected; nothing else.
    void draw(QPainter& painter, const QRectF& rowRect, const QPalette& palette);
    void drawSelection(QPainter& painter, const QRectF& rowRect, const QPalette& palette);
    void drawBackground(QPainter& painter, const QRectF& rowRect, const QPalette& palette);

    // The rectangle the backgrounds fill.
    static QRectF backgroundRect(const QRectF& rowRect);
    QColor selectedFill(const QPalette& palette) const;
    static QColor hoverFill(const QPalette& palette);

private:
    void fill(QPainter& painter, const QRectF& rowRect, const QColor& color) const;
    void markNeedsDisplay() const;

    bool selected_ = false;
    bool emphasized_ = false;
    bool alwaysEmphasizesSelection_ = false;
    bool hovering_ = false;
};

}  // namespace vindrel
