#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"

// The keys that move a window list's selection.
namespace vindrel::WindowListNavigationShortcut {

// Tab (Shift-Tab up), grave accent, arrows, Page Up/Down, Home, End; none with Command, Control or Option.
std::optional<WindowListNavigationAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                 bool optionPressed, bool shiftPressed);
// Rows to move for the keys that move by rows.
std::optional<std::int64_t> delta(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                  bool shiftPressed);
// The arrow keys while the hold gesture runs, whatever the modifiers.
std::optional<std::int64_t> holdSwitcherArrowDelta(std::int64_t keyCode);

}  // namespace vindrel::WindowListNavigationShortcut
