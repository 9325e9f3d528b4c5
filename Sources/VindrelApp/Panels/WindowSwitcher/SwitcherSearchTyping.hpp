#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Typing into the switcher's search works the same whatever the held modifiers, the keyboard layout or the
// input method: a key's position gives a plain ASCII character of the unshifted US layout.
namespace vindrel::SwitcherSearchTyping {

// The character of a key position, absent for positions that never type search text (Return, Tab, the
// grave-accent key, and everything above it).
std::optional<char> character(std::uint32_t keyCode);
// Every key position that types search text, in key-code order.
std::vector<std::uint32_t> keyCodes();

// The search text of a key: the key's own characters when they are plain printable ASCII (so Shift gives
// capitals), else the table's character; absent for a key outside the table.
std::optional<std::string> text(std::uint32_t keyCode, const std::optional<std::string>& characters);

}  // namespace vindrel::SwitcherSearchTyping
