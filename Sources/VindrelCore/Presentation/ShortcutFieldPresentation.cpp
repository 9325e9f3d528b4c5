/*
 * Builds a shortcut field's label and both tooltips from its field value; helpWhen later picks
 * between the tooltips, so current needs no enabled state.
 */
#include "VindrelCore/Presentation/ShortcutFieldPresentation.hpp"

namespace vindrel {

ShortcutFieldPresentation ShortcutFieldPresentation::current(HotkeySettingsField field) {
    return {displayName(field), enabledHelp(field), "Turn on Enable global keyboard shortcuts to edit this shortcut."};
}

std::string ShortcutFieldPresentation::enabledHelp(HotkeySettingsField field) {
    return "Shortcut for " + std::string(featureName(field)) +
           ". Use Command, Option, Control, or Shift with Space, Tab, or Backtick.";
}

}  // namespace vindrel
