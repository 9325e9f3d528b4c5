#pragma once

#include <QtGui/QFont>

// Fonts of the panels. Sizes are logical pixels, so a panel looks the same whatever the font DPI setting.
namespace vindrel::PanelFonts {

// The application's font family at `pixelSize` (fractions kept) and `weight`.
QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace vindrel::PanelFonts
