#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The numbered shortcuts Command-1 to Command-9 of the window lists.
namespace vindrel::WindowNumberShortcut {

inline constexpr std::int64_t maximumShortcutNumber = 9;

// Index 0-8 of the digit keys 1-9, whatever the modifiers; absent for any other key.
std::optional<std::int64_t> digitIndex(std::int64_t keyCode);
// Command down, Control and Shift up (Option is not looked at): the digit's index.
std::optional<std::int64_t> shortcutIndex(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                          bool optionPressed, bool shiftPressed);
std::optional<std::int64_t> displayNumber(std::int64_t zeroBasedIndex);
// The entry of `selectableRows` (row indexes in display order) that the shortcut activates.
std::optional<std::int64_t> rowIndex(std::int64_t shortcutIndex, const std::vector<std::int64_t>& selectableRows);
// "Command-Option-3 or Command-3".
std::string shortcutDescription(std::int64_t displayNumber);

}  // namespace vindrel::WindowNumberShortcut
