#pragma once

#include "VindrelPlatform/System/AccessibilityInterface.hpp"

namespace vindrel {

// Whether this program may read and drive other applications' windows. On X11 there is no permission to
// grant: the answer is whether the display works and an EWMH window manager runs, and no prompt exists.
struct AccessibilityPermission {
    static bool isTrusted(AccessibilityInterface& accessibility);
    // Asks the system to prompt the user when `prompt` is true and trust is missing; whether the program
    // is trusted now.
    static bool requestIfNeeded(AccessibilityInterface& accessibility, bool prompt);
};

}  // namespace vindrel
