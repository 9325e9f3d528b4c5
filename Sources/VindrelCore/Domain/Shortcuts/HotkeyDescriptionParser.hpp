#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Domain/Shortcuts/HotkeyDescription.hpp"

// Words separated by "-" or "+", case-insensitive, any order: exactly one key word and at least one
// modifier word ("cmd+tab", "Shift-Command-Tab", "⌘-Tab").
namespace vindrel::HotkeyDescriptionParser {

std::optional<HotkeyDescription> parse(std::string_view text);
std::optional<std::string> normalizedDescription(std::string_view text);
std::string normalizedDescription(std::string_view text, std::string_view fallback);
// One lower-cased word: "cmd", "alt", "⌃"...
std::optional<HotkeyModifier> modifier(std::string_view word);
// What shortcut texts are compared by: the normalized text when the text parses, else the trimmed text.
std::string comparisonForm(std::string_view text);

}  // namespace vindrel::HotkeyDescriptionParser
