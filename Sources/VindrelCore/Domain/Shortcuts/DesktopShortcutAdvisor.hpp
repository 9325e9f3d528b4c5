#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceWarning.hpp"

// The coexistence advice for the desktop the shortcuts live on: which window managers keep the keys they use,
// what for, and how to free them there. A manager that grabbed a combination first makes ours fail (the grab
// is refused, and only then is it named); a program that grabs the Super key alone takes every Super
// combination from its first key, even though our grab succeeded, so it is named whenever the display shows
// that grab (or, where the display cannot be asked, whenever a manager that does so by default runs).
namespace vindrel::DesktopShortcutAdvisor {

// What is known of the shortcuts now: the running window manager as it names itself (_NET_WM_NAME of its
// check window; empty when none runs), which configured shortcuts another program holds, and whether one holds
// the Super key alone.
struct DesktopShortcutFacts {
    std::string windowManagerName;
    bool recentRefused = false;
    bool reverseRecentRefused = false;
    // Whether another program holds a Super key pressed alone; none when that could not be asked.
    std::optional<bool> superKeyHeldAlone;

    bool operator==(const DesktopShortcutFacts&) const = default;
};

// The desktop a window manager comes with ("Xfce" for xfwm4); none for a manager not known here or one that is a
// desktop of its own.
std::optional<std::string> desktopName(std::string_view windowManagerName);

// One warning per configured shortcut that will not reach us (the shortcut keeps its normalized text), else the
// desktop-independent coexistence warning for it; empty while shortcuts are off.
std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent, const DesktopShortcutFacts& facts);

}  // namespace vindrel::DesktopShortcutAdvisor
