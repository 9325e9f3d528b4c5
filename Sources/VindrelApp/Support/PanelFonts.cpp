#include "VindrelApp/Support/PanelFonts.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <cmath>

namespace vindrel::PanelFonts {

QFont system(double pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    if (std::floor(pixelSize) == pixelSize) {
        font.setPixelSize(static_cast<int>(pixelSize));
    } else {
        // Pixel sizes are whole numbers in Qt; a fractional size goes through points at the screen's logical DPI.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(pixelSize * 72.0 / dpi);
    }
    font.setWeight(weight);
    return font;
}

}  // namespace vindrel::PanelFonts
