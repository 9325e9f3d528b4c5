/*
 * Recognises the key presses that focus the search field or select its text; the caller carries
 * out the action.
 */
#include "VindrelCore/Domain/Search/SearchFieldFocusShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel {

namespace keys = VirtualKeyCode;

bool SearchFieldFocusShortcut::shouldFocusField(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                bool optionPressed, bool shiftPressed) {
    // Command must be the sole modifier, so Command-Shift-F does not count. Keys are compared by
    // code, not by the character they produce.
    const bool commandAlone = commandPressed && !controlPressed && !optionPressed && !shiftPressed;
    return commandAlone && (keyCode == keys::f || keyCode == keys::l);
}

bool SearchFieldFocusShortcut::shouldSelectFieldText(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                     bool optionPressed, bool shiftPressed) {
    return commandPressed && !controlPressed && !optionPressed && !shiftPressed && keyCode == keys::a;
}

}  // namespace vindrel
