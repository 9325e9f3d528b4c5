/*
 * Turns a parsed shortcut into the numbers and text used for registration: the key picks one code,
 * the modifiers fold into one mask.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/CarbonHotkey.hpp"

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel {

CarbonHotkey CarbonHotkey::from(const HotkeyDescription& hotkey) {
    CarbonHotkey result;
    switch (hotkey.key) {
        case HotkeyKey::space: result.keyCode = static_cast<std::uint32_t>(VirtualKeyCode::space); break;
        case HotkeyKey::tab: result.keyCode = static_cast<std::uint32_t>(VirtualKeyCode::tab); break;
        case HotkeyKey::backtick: result.keyCode = static_cast<std::uint32_t>(VirtualKeyCode::grave); break;
    }
    // Masks are OR-ed, so a modifier listed twice changes nothing and an empty list leaves 0.
    for (auto modifier : hotkey.modifiers) result.modifiers |= KeyboardModifierFlags::hotKeyMask(modifier);
    result.description = hotkey.normalizedDescription();
    return result;
}

}  // namespace vindrel
