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

// The contrast ratio of two opaque colours by their relative luminance: 1 (same) to 21 (black and white).
double contrastRatio(const QColor& first, const QColor& second);
// The least contrast a control's state needs against its neighbour state to be seen.
inline constexpr double controlStateContrast = 3.0;
// What marks a selected control drawn on `neighbour`: the accent where it stands out enough from it, else the
// label colour, which stands out in every palette (the accent of a dark palette is often too dim).
QColor selectionMark(const QPalette& palette, const QColor& neighbour);
// Text drawn on `selectionMark`.
QColor onSelectionMark(const QPalette& palette, const QColor& mark);
// Where frames of unselected controls must stand out from the window: the palette's frame colour when it does,
// else its placeholder grey, else the label colour.
QColor controlFrame(const QPalette& palette);

}  // namespace vindrel::PanelColors
