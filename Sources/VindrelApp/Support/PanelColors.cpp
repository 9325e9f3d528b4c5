#include "VindrelApp/Support/PanelColors.hpp"

#include <QtGui/QPalette>

namespace vindrel::PanelColors {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor label(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::WindowText); }
QColor secondaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.55); }
QColor tertiaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.3); }
QColor separator(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Mid); }
// Qt 6.4 has no accent role; the selection colour is the desktop's accent.
QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }
QColor alternateSelectedText(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::HighlightedText);
}
QColor windowBackground(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Window); }
QColor disabledControlText(const QPalette& palette) {
    return palette.color(QPalette::Disabled, QPalette::WindowText);
}
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }

}  // namespace vindrel::PanelColors
