/*
 * Renders an icon into one fixed-size bitmap for each scale factor and collects them in a new
 * QIcon.
 */
#include "VindrelApp/Panels/Sidebar/SidebarIconRasterizer.hpp"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace vindrel::SidebarIconRasterizer {

QIcon prepare(const QIcon& source) {
    if (source.isMask() || source.isNull()) return source;
    QIcon prepared;
    for (const int scale : scaleFactors) {
        QImage bitmap(iconSide * scale, iconSide * scale, QImage::Format_ARGB32_Premultiplied);
        if (bitmap.isNull()) return source;
        bitmap.fill(Qt::transparent);
        // The whole source picture, stretched over the square.
        const QPixmap picture = source.pixmap(QSize(iconSide, iconSide), static_cast<qreal>(scale));
        // Giving back the source drops any bitmap already made, so the result is never half
        // prepared.
        if (picture.isNull()) return source;
        QPainter painter(&bitmap);
        // Source mode replaces the transparent pixels, alpha included, instead of blending over
        // them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(bitmap.rect()), picture, QRectF(picture.rect()));
        painter.end();
        QPixmap pixmap = QPixmap::fromImage(bitmap);
        // With ratio 2 the 60-pixel bitmap counts as 30 points, so QIcon treats it as the
        // high-density version and not as a larger icon.
        pixmap.setDevicePixelRatio(scale);
        prepared.addPixmap(pixmap);
    }
    return prepared;
}

}  // namespace vindrel::SidebarIconRasterizer
