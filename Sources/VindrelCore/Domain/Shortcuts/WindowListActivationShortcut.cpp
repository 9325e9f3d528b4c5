/*
 * Decides whether a key press activates the selected row of a window list.
 */
#include "VindrelCore/Domain/Shortcuts/WindowListActivationShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::WindowListActivationShortcut {

bool shouldActivateSelection(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                             bool shiftPressed) {
    // A held modifier rules out both keys, so Shift-Return does not activate.
    if (commandPressed || controlPressed || optionPressed || shiftPressed) return false;
    return keyCode == VirtualKeyCode::returnKey || keyCode == VirtualKeyCode::keypadEnter;
}

}  // namespace vindrel::WindowListActivationShortcut
