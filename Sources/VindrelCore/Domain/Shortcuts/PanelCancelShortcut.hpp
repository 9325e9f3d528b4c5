#pragma once

#include <cstdint>

namespace vindrel::PanelCancelShortcut {

// Escape whatever the modifiers, or Command-Period.
bool shouldCancel(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                  bool shiftPressed);

}  // namespace vindrel::PanelCancelShortcut
