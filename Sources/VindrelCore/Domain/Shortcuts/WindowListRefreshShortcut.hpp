#pragma once

#include <cstdint>

namespace vindrel::WindowListRefreshShortcut {

// Command-R.
bool shouldRefresh(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                   bool shiftPressed);

}  // namespace vindrel::WindowListRefreshShortcut
