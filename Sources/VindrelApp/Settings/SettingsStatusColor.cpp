/*
 * Turns a status role into a colour; only the neutral one uses the given palette, and an unlisted
 * value falls back to it.
 */
#include "VindrelApp/Settings/SettingsStatusColor.hpp"

#include "VindrelApp/Support/PanelColors.hpp"

namespace vindrel {

QColor resolvedColor(SettingsStatusColor color, const QPalette& palette) {
    switch (color) {
    case SettingsStatusColor::orange: return PanelColors::orange();
    case SettingsStatusColor::red: return PanelColors::red();
    case SettingsStatusColor::secondaryLabel: break;
    }
    return PanelColors::secondaryLabel(palette);
}

}  // namespace vindrel
