/*
 * Decides whether a key press closes a panel; the modifiers must match exactly, so Command-Shift-W
 * and a plain W do not.
 */
#include "VindrelCore/Domain/Shortcuts/PanelCloseShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::PanelCloseShortcut {

bool shouldClose(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                 bool shiftPressed) {
    return keyCode == VirtualKeyCode::w && commandPressed && !controlPressed && !optionPressed && !shiftPressed;
}

}  // namespace vindrel::PanelCloseShortcut
