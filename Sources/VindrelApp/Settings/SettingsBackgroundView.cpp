/*
 * Fills the exposed area with the palette's window colour and repaints when the widget's or the
 * application's palette changes.
 */
#include "VindrelApp/Settings/SettingsBackgroundView.hpp"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "VindrelApp/Support/PanelColors.hpp"

namespace vindrel {

SettingsBackgroundView::SettingsBackgroundView(QWidget* parent) : QWidget(parent) {
    // With this attribute Qt does not erase the area first, so paintEvent must cover the full
    // exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SettingsBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Source replaces the old pixels instead of blending with them, even for a translucent colour.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), PanelColors::windowBackground(palette()));
}

void SettingsBackgroundView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
}

}  // namespace vindrel
