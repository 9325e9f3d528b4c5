#pragma once

#include <cstdint>

namespace vindrel::WindowListActivationShortcut {

// Return or keypad Enter with no modifier down.
bool shouldActivateSelection(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                             bool shiftPressed);

}  // namespace vindrel::WindowListActivationShortcut
