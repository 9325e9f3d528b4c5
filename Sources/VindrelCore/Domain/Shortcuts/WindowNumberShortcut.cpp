/*
 * Links the digit keys to the numbered rows of a window list. A key code becomes a zero-based
 * index, which is then looked up among the selectable rows; the index plus one is the number
 * displayed.
 */
#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"

#include <array>

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::WindowNumberShortcut {

std::optional<std::int64_t> digitIndex(std::int64_t keyCode) {
    // The codes of the digit row are not in numeric order (5 and 6 swap, 24 and 27 are no digits).
    using namespace VirtualKeyCode;
    // The array position is the result, so the order must stay 1 to 9: the key for 5 gives index
    // 4.
    constexpr std::array<std::int64_t, 9> digits{digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9};
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digits[i] == keyCode) return static_cast<std::int64_t>(i);
    return std::nullopt;
}

std::optional<std::int64_t> shortcutIndex(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                          bool /*optionPressed*/, bool shiftPressed) {
    if (!commandPressed || controlPressed || shiftPressed) return std::nullopt;
    return digitIndex(keyCode);
}

std::optional<std::int64_t> displayNumber(std::int64_t zeroBasedIndex) {
    // Index 8 gives 9; index 9 has no digit key and so no number.
    if (zeroBasedIndex < 0 || zeroBasedIndex >= maximumShortcutNumber) return std::nullopt;
    return zeroBasedIndex + 1;
}

// With selectable rows 1, 2 and 5, index 2 gives row 5; index 3 gives nothing.
std::optional<std::int64_t> rowIndex(std::int64_t shortcutIndex, const std::vector<std::int64_t>& selectableRows) {
    if (shortcutIndex < 0 || shortcutIndex >= maximumShortcutNumber) return std::nullopt;
    const auto position = static_cast<std::size_t>(shortcutIndex);
    if (position >= selectableRows.size()) return std::nullopt;
    return selectableRows[position];
}

// Expects the number as displayed, not the index, and does no range check.
std::string shortcutDescription(std::int64_t displayNumber) {
    const std::string number = std::to_string(displayNumber);
    return "Command-Option-" + number + " or Command-" + number;
}

}  // namespace vindrel::WindowNumberShortcut
