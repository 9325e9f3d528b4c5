/*
 * Sets up a text label that assistive technology skips, and sizes a wrapping one from its
 * unwrapped text width.
 */
#include "VindrelApp/Settings/SettingsAccessibilityHiddenLabel.hpp"

#include <algorithm>
#include <cmath>

#include "VindrelApp/Support/AccessibilityText.hpp"

namespace vindrel {

SettingsAccessibilityHiddenLabel::SettingsAccessibilityHiddenLabel(const QString& text, int maximumLines, QWidget* parent)
    : PanelTextLabel(maximumLines, parent) {
    setText(text);
    AccessibilityText::setHidden(*this);
}

QSize SettingsAccessibilityHiddenLabel::sizeHint() const {
    if (maximumLines() == 1) return PanelTextLabel::sizeHint();
    // Text 300.2 wide asks for 301, or for 200 under a maximum width of 200; the height then
    // follows from that width.
    const int width = std::min(static_cast<int>(std::ceil(naturalWidth())), maximumWidth());
    return {width, heightForWidth(width)};
}

}  // namespace vindrel
