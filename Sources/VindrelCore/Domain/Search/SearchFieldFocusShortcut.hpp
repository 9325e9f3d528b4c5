#pragma once

#include <cstdint>

namespace vindrel {

struct SearchFieldFocusShortcut {
    // Command-F or Command-L, without other modifiers.
    static bool shouldFocusField(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                 bool shiftPressed);
    // Command-A, without other modifiers.
    static bool shouldSelectFieldText(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                      bool optionPressed, bool shiftPressed);
};

}  // namespace vindrel
