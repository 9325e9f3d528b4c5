/*
 * Turns reported icon data into a QImage: raw pixels are copied row by row, while a location goes
 * through the icon theme or an image file decoder. Each failed check returns a null image.
 */
#include "VindrelApp/Panels/Shared/ApplicationIconImages.hpp"

#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <cstring>

namespace vindrel::ApplicationIconImages {

namespace {

// Image files named by desktop entries are decoded only up to this size.
constexpr int maximumImageFileSide = 4096;

}  // namespace

QImage image(const ApplicationIconPixels& pixels) {
    const std::size_t expected = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
    // Sides are tested before the product is used, since a negative side wraps when cast; a 16 by
    // 16 icon needs at least 256 entries, and extra ones are ignored.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.argb.size() < expected) return {};
    // _NET_WM_ICON pixels are ARGB, not premultiplied, as QImage's ARGB32 holds them.
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.scanLine(y), pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width,
                    static_cast<std::size_t>(pixels.width) * sizeof(std::uint32_t));
    }
    return image;
}

QImage image(const ApplicationIconLocation& location, int pixelSide) {
    const QString value = QString::fromStdString(location.value);
    if (location.kind == ApplicationIconLocation::Kind::themeName) {
        const QIcon themed = QIcon::fromTheme(value);
        if (themed.isNull()) return {};
        return themed.pixmap(QSize(pixelSide, pixelSide)).toImage();
    }
    QImageReader reader(value);
    // Asked before decoding, so a file over the limit is refused before `read` decodes it; one
    // whose size the reader cannot tell is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maximumImageFileSide || size.height() > maximumImageFileSide) return {};
    return reader.read();
}

}  // namespace vindrel::ApplicationIconImages
