/*
 * Decides from the key code and the modifier state alone whether a key press cancels a panel.
 */
#include "VindrelCore/Domain/Shortcuts/PanelCancelShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::PanelCancelShortcut {

bool shouldCancel(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                  bool shiftPressed) {
    // Tested before the modifiers are looked at, so Shift-Escape cancels too.
    if (keyCode == VirtualKeyCode::escape) return true;
    return keyCode == VirtualKeyCode::period && commandPressed && !controlPressed && !optionPressed && !shiftPressed;
}

}  // namespace vindrel::PanelCancelShortcut
