/*
 * Paints a named symbol at a fixed square size. A new name only asks for a repaint, and the tint
 * and pixel ratio are read at that paint.
 */
#include "VindrelApp/Support/SymbolImageView.hpp"

#include <QtGui/QPainter>

#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel {

SymbolImageView::SymbolImageView(int side, ColorRole tint, QWidget* parent)
    : QWidget(parent), side_(side), tint_(std::move(tint)) {
    setFixedSize(side, side);
}

void SymbolImageView::setSymbolName(std::string name) {
    symbolName_ = std::move(name);
    update();
}

void SymbolImageView::paintEvent(QPaintEvent*) {
    // Until a name is set the view stays blank.
    if (symbolName_.empty()) return;
    QPainter painter(this);
    const QPixmap image = SymbolIcons::pixmap(symbolName_, side_, tint_(palette()), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - side_) / 2, (height() - side_) / 2), image);
}

}  // namespace vindrel
