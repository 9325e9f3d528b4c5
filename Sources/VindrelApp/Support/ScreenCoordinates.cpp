/*
 * Converts rectangles and points between Qt's y-down coordinates and a y-up space anchored at the
 * primary screen's bottom-left corner. The anchor is fixed at construction, so an instance does
 * not follow later screen changes.
 */
#include "VindrelApp/Support/ScreenCoordinates.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace vindrel {

ScreenCoordinates::ScreenCoordinates(const QRectF& primaryGeometry)
    : originX_(primaryGeometry.x()), bottomY_(primaryGeometry.y() + primaryGeometry.height()) {}

ScreenCoordinates ScreenCoordinates::current() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenCoordinates(primary != nullptr ? QRectF(primary->geometry()) : QRectF());
}

WindowFrame ScreenCoordinates::toScreenSpace(const QRectF& qtRect) const {
    // The bottom edge becomes the new y: with bottomY_ 1080, a rectangle at y 100 and 200 high
    // gets 1080 - 300 = 780.
    return WindowFrame{qtRect.x() - originX_, bottomY_ - (qtRect.y() + qtRect.height()), qtRect.width(),
                       qtRect.height()};
}

QRectF ScreenCoordinates::toQt(const WindowFrame& screenFrame) const {
    // The inverse: 1080 - (780 + 200) gives back 100.
    return {screenFrame.x + originX_, bottomY_ - (screenFrame.y + screenFrame.height), screenFrame.width,
            screenFrame.height};
}

QPointF ScreenCoordinates::toScreenSpace(const QPointF& qtPoint) const {
    return {qtPoint.x() - originX_, bottomY_ - qtPoint.y()};
}

QPointF ScreenCoordinates::toQt(const QPointF& screenPoint) const {
    return {screenPoint.x() + originX_, bottomY_ - screenPoint.y()};
}

}  // namespace vindrel
