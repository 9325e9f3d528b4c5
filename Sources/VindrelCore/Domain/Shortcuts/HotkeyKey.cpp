/*
 * Maps each key to its fixed texts, returned as views of string literals that stay valid for the
 * whole run.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyKey.hpp"

namespace vindrel {

// The parser must accept these words once lower-cased, or normalized text would not parse back.
std::string_view displayName(HotkeyKey key) {
    switch (key) {
        case HotkeyKey::space: return "Space";
        case HotkeyKey::tab: return "Tab";
        case HotkeyKey::backtick: return "Backtick";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string_view menuKeyEquivalent(HotkeyKey key) {
    switch (key) {
        case HotkeyKey::space: return " ";
        case HotkeyKey::tab: return "\t";
        case HotkeyKey::backtick: return "`";
    }
    return {};
}

std::string_view symbol(HotkeyKey key) {
    switch (key) {
        case HotkeyKey::space: return "Space";
        case HotkeyKey::tab: return "Tab";
        case HotkeyKey::backtick: return "`";
    }
    return {};
}

}  // namespace vindrel
