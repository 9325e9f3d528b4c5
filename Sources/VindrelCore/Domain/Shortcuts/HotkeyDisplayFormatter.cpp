/*
 * Parses a shortcut text and rewrites it in symbols, so "shift+cmd+tab" becomes "⇧⌘Tab".
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel::HotkeyDisplayFormatter {

std::string macSymbolDescription(std::string_view text) {
    if (auto parsed = HotkeyDescriptionParser::parse(text)) return parsed->macSymbolDescription();
    return std::string(text);
}

}  // namespace vindrel::HotkeyDisplayFormatter
