/*
 * Decides whether a key press refreshes a window list; the modifiers must match exactly, so
 * Command-Shift-R and Command-Option-R are not accepted.
 */
#include "VindrelCore/Domain/Shortcuts/WindowListRefreshShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::WindowListRefreshShortcut {

bool shouldRefresh(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                   bool shiftPressed) {
    return keyCode == VirtualKeyCode::r && commandPressed && !controlPressed && !optionPressed && !shiftPressed;
}

}  // namespace vindrel::WindowListRefreshShortcut
