#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

class QScreen;

namespace vindrel {

// The one converter between the core's screen space (y up, origin at the primary screen's bottom-left) and
// Qt's global coordinates (y down, origin at the top-left of the virtual desktop). Every view converts at its
// boundary through here, once.
class ScreenCoordinates {
public:
    // About the given primary screen geometry, in Qt's coordinates.
    explicit ScreenCoordinates(const QRectF& primaryGeometry);
    // About the application's primary screen now (an empty geometry when there is none).
    static ScreenCoordinates current();

    WindowFrame toScreenSpace(const QRectF& qtRect) const;
    QRectF toQt(const WindowFrame& screenFrame) const;
    QPointF toScreenSpace(const QPointF& qtPoint) const;
    QPointF toQt(const QPointF& screenPoint) const;

private:
    double originX_;
    // The primary screen's bottom edge in Qt's coordinates.
    double bottomY_;
};

}  // namespace vindrel
