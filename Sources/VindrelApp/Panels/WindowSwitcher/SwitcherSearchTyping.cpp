/*
 * Maps key codes to search text through one fixed table, in which 0 means no character.
 * character() is the gate: text() asks it first, and only then looks at what the key event itself
 * produced.
 */
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"

#include <array>

namespace vindrel::SwitcherSearchTyping {

namespace {

// Indexed by key code 0 to 50; 0 marks a position without a character.
constexpr std::array<char, 51> keys{
    'a', 's', 'd', 'f', 'h', 'g', 'z', 'x', 'c', 'v',   // 0-9
    0,   'b', 'q', 'w', 'e', 'r', 'y', 't', '1', '2',   // 10-19
    '3', '4', '6', '5', '=', '9', '7', '-', '8', '0',   // 20-29
    ']', 'o', 'u', '[', 'i', 'p', 0,   'l', 'j', '\'',  // 30-39
    'k', ';', '\\', ',', '/', 'n', 'm', '.', 0,   ' ',  // 40-49
    0,                                                  // 50
};

bool isPrintableAscii(std::string_view characters) {
    for (const char byte : characters) {
        const auto unit = static_cast<unsigned char>(byte);
        // Any byte of a multi-byte sequence is 0x80 or more, so this tests every scalar.
        if (unit < 0x20 || unit > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::optional<char> character(std::uint32_t keyCode) {
    // The bounds test must come first, because indexing the array is unchecked.
    if (keyCode >= keys.size() || keys[keyCode] == 0) return std::nullopt;
    return keys[keyCode];
}

std::vector<std::uint32_t> keyCodes() {
    std::vector<std::uint32_t> codes;
    for (std::uint32_t code = 0; code < keys.size(); ++code)
        if (keys[code] != 0) codes.push_back(code);
    return codes;
}

std::optional<std::string> text(std::uint32_t keyCode, const std::optional<std::string>& characters) {
    const std::optional<char> tableCharacter = character(keyCode);
    if (!tableCharacter) return std::nullopt;
    // Code 0 with "A" gives "A"; with "å", whose bytes are above 0x7E, it falls back to the
    // table's "a". The empty check is needed because isPrintableAscii accepts an empty string.
    if (characters && !characters->empty() && isPrintableAscii(*characters)) return *characters;
    return std::string(1, *tableCharacter);
}

}  // namespace vindrel::SwitcherSearchTyping
