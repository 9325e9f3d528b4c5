#pragma once

#include <cstdint>

namespace vindrel::PanelCloseShortcut {

// Command-W.
bool shouldClose(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                 bool shiftPressed);

}  // namespace vindrel::PanelCloseShortcut
