/*
 * Turns a recorded key press into the normalized text of a shortcut. The key code picks one of
 * three keys, the modifier set is copied into a HotkeyDescription, and that object writes the
 * text; any other key, or a press with no modifier, yields nothing.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyCapture.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeyDescription.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::HotkeyCapture {

std::optional<std::string> description(std::int64_t keyCode, HotkeyCaptureModifiers modifiers) {
    HotkeyDescription captured;
    switch (keyCode) {
        case VirtualKeyCode::tab: captured.key = HotkeyKey::tab; break;
        case VirtualKeyCode::space: captured.key = HotkeyKey::space; break;
        case VirtualKeyCode::grave: captured.key = HotkeyKey::backtick; break;
        default: return std::nullopt;
    }
    // normalizedDescription() writes the modifiers in the order they are pushed here and does not
    // sort them, so this order decides the text: Tab with shift and command gives
    // "Command-Shift-Tab".
    if (modifiers.contains(HotkeyCaptureModifiers::command())) captured.modifiers.push_back(HotkeyModifier::command);
    if (modifiers.contains(HotkeyCaptureModifiers::option())) captured.modifiers.push_back(HotkeyModifier::option);
    if (modifiers.contains(HotkeyCaptureModifiers::control())) captured.modifiers.push_back(HotkeyModifier::control);
    if (modifiers.contains(HotkeyCaptureModifiers::shift())) captured.modifiers.push_back(HotkeyModifier::shift);
    if (captured.modifiers.empty()) return std::nullopt;
    return captured.normalizedDescription();
}

}  // namespace vindrel::HotkeyCapture
