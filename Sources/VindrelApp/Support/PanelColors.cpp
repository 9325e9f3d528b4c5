/*
 * Picks panel colours from palette roles and checks some of them for contrast. Selection marks and
 * control frames are tried against their surroundings with a luminance ratio and replaced by a
 * text colour when they fall short. Nothing is cached, so a new palette takes effect on the next
 * call.
 */
#include "VindrelApp/Support/PanelColors.hpp"

#include <QtGui/QPalette>
#include <algorithm>
#include <cmath>

namespace vindrel::PanelColors {

QColor withAlpha(QColor color, double alpha) {
    // Scales the existing alpha instead of replacing it: a colour at 0.5 scaled by 0.55 ends at
    // 0.275.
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

namespace {

double relativeLuminance(const QColor& color) {
    const auto linear = [](float channel) {
        const double value = channel;
        // Undoes the sRGB transfer curve, since the luminance weights apply to linear light only.
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Order does not matter, and the 0.05 keeps the divisor above zero: white on black is 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor selectionMark(const QPalette& palette, const QColor& neighbour) {
    const QColor highlight = accent(palette);
    // With luminances 0.2 for the accent and 0.05 for the neighbour the ratio is 0.25 / 0.10 =
    // 2.5, so the button text colour is used; a ratio of exactly 3 keeps the accent.
    return contrastRatio(highlight, neighbour) >= controlStateContrast ? highlight : palette.color(QPalette::Active, QPalette::ButtonText);
}

QColor onSelectionMark(const QPalette& palette, const QColor& mark) {
    // Recognises the choice by comparing colours, so `mark` must come from selectionMark with the
    // same palette, unaltered.
    if (mark == accent(palette)) return alternateSelectedText(palette);
    return palette.color(QPalette::Active, QPalette::Button);
}

QColor controlFrame(const QPalette& palette) {
    const QColor window = windowBackground(palette);
    for (const QColor& candidate : {palette.color(QPalette::Active, QPalette::Mid),
                                    palette.color(QPalette::Active, QPalette::PlaceholderText)}) {
        // Translucent candidates are skipped because the ratio ignores alpha and would overrate
        // them.
        if (candidate.alpha() == 255 && contrastRatio(candidate, window) >= controlStateContrast) return candidate;
    }
    return label(palette);
}

}  // namespace vindrel::PanelColors
