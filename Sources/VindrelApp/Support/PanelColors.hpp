#pragma once

#include <QtGui/QColor>

class QPalette;

// The named colours of the panels, resolved from a palette each time something is painted, so light, dark and
// high-contrast palettes need no code of their own.
namespace vindrel::PanelColors {

QColor label(const QPalette& palette);
QColor secondaryLabel(const QPalette& palette);   // label at 0.55
QColor tertiaryLabel(const QPalette& palette);    // label at 0.3
QColor separator(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor alternateSelectedText(const QPalette& palette);
QColor windowBackground(const QPalette& palette);
QColor disabledControlText(const QPalette& palette);
QColor orange();
QColor red();

// The colour with its alpha multiplied by `alpha`.
QColor withAlpha(QColor color, double alpha);

}  // namespace vindrel::PanelColors
