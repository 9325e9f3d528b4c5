#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Whole-character operations on UTF-8 search texts. A character is a user-perceived character (an extended
// grapheme cluster); offsets are byte offsets that lie on character boundaries. Folded search texts are in
// composed form, so byte equality of whole characters is canonical equivalence. Pure ASCII takes a fast path.
namespace vindrel::search_characters {

bool isAscii(std::string_view text);

// Byte offsets where characters start, then text.size(); {0} for the empty text.
std::vector<std::size_t> boundaries(std::string_view text);
std::size_t count(std::string_view text);
bool isBoundary(std::string_view text, std::size_t offset);

// Whether `text` begins with `prefix`, compared by whole characters.
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

std::string_view first(std::string_view text);
std::string_view last(std::string_view text);
// The first `characters` characters (all of them when there are fewer).
std::string_view prefix(std::string_view text, std::size_t characters);
std::string_view dropFirst(std::string_view text, std::size_t characters);
std::string_view dropLast(std::string_view text);

// The characters as views into `text`.
std::vector<std::string_view> split(std::string_view text);

// Byte offset of the first occurrence of `needle` at or after `from` that starts and ends on character boundaries.
std::optional<std::size_t> find(std::string_view text, std::string_view needle, std::size_t from = 0);

// A letter or a number: the first scalar is Alphabetic or has a numeric type.
bool isLetterOrNumber(std::string_view character);
bool isNumber(std::string_view character);
// White space or a line break: the first scalar has the White_Space property.
bool isWhitespace(std::string_view character);

// The first Unicode scalar (U+FFFD for an invalid sequence); absent for the empty text.
std::optional<char32_t> firstScalar(std::string_view text);

}  // namespace vindrel::search_characters
