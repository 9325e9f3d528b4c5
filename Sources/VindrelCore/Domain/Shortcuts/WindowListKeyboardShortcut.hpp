#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardAction.hpp"

namespace vindrel::WindowListKeyboardShortcut {

// What a key-down means in a window list, absent when it is no list key.
std::optional<WindowListKeyboardAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                               bool optionPressed, bool shiftPressed);

}  // namespace vindrel::WindowListKeyboardShortcut
