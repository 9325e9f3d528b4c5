/*
 * Draws a flat button that shows just a symbol, with its look worked out from its state at each
 * paint. The symbol setter and the hover, enable and palette handlers request a repaint, and
 * paintEvent then asks appearance() for the fill and tint, so no colour is kept between paints.
 * Hover lives in pointerInside_, while pressed and enabled come from QAbstractButton.
 */
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"

#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel {

PanelToolbarButtonControl::PanelToolbarButtonControl(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void PanelToolbarButtonControl::setSymbolName(std::string name) {
    symbolName_ = std::move(name);
    update();
}

PanelToolbarButtonControl::Appearance PanelToolbarButtonControl::appearance() const {
    const QPalette& colors = palette();
    // The first match wins: disabled beats pressed and pressed beats hover, so a button held down
    // under the pointer gets the 0.13 fill, not 0.07.
    if (!isEnabled()) return {Qt::transparent, PanelColors::disabledControlText(colors)};
    if (isDown()) return {PanelColors::withAlpha(PanelColors::label(colors), 0.13), PanelColors::label(colors)};
    if (pointerInside_) return {PanelColors::withAlpha(PanelColors::label(colors), 0.07), PanelColors::label(colors)};
    return {Qt::transparent, PanelColors::secondaryLabel(colors)};
}

bool PanelToolbarButtonControl::accessibilityPerformPress() {
    if (!isEnabled()) return false;
    // click() emits the usual button signals, so listeners need no separate path for assistive
    // technology.
    click();
    return true;
}

void PanelToolbarButtonControl::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (pointerInside_) return;
    pointerInside_ = true;
    update();
}

void PanelToolbarButtonControl::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!pointerInside_) return;
    pointerInside_ = false;
    update();
}

void PanelToolbarButtonControl::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Disabling under the pointer clears the fill at once; a new palette recomputes the fills.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
}

void PanelToolbarButtonControl::paintEvent(QPaintEvent*) {
    const Appearance current = appearance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, current.fill);
    if (symbolName_.empty()) return;
    // At most 16 pixels, less in a smaller button; at the 28 by 28 size hint the symbol starts (28
    // - 16) / 2 = 6 from the left and top.
    const int side = std::min({16, width(), height()});
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2),
                       SymbolIcons::pixmap(symbolName_, side, current.tint, devicePixelRatioF()));
}

}  // namespace vindrel
