/*
 * Gives each modifier its word, its symbol and its rank in the symbol form.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"

namespace vindrel {

// These words make up the normalized text, so the parser must know each in lower case.
std::string_view displayName(HotkeyModifier modifier) {
    switch (modifier) {
        case HotkeyModifier::command: return "Command";
        case HotkeyModifier::option: return "Option";
        case HotkeyModifier::control: return "Control";
        case HotkeyModifier::shift: return "Shift";
    }
    return {};
}

std::string_view symbol(HotkeyModifier modifier) {
    switch (modifier) {
        case HotkeyModifier::command: return "\u2318";
        case HotkeyModifier::option: return "\u2325";
        case HotkeyModifier::control: return "\u2303";
        case HotkeyModifier::shift: return "\u21E7";
    }
    return {};
}

// Ranks for display only, apart from the order used in normalized text: command comes last here,
// so Command-Shift-Tab is shown as "⇧⌘Tab".
int symbolOrder(HotkeyModifier modifier) {
    switch (modifier) {
        case HotkeyModifier::control: return 0;
        case HotkeyModifier::option: return 1;
        case HotkeyModifier::shift: return 2;
        case HotkeyModifier::command: return 3;
    }
    return 4;
}

}  // namespace vindrel
