#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Support/TextRange.hpp"

namespace vindrel {

// A folded text that remembers, for each of its characters, the UTF-16 range of the source text it came from,
// so that matches found on folded text can be marked on the text as shown.
struct SearchMappedText {
    std::string text;
    std::vector<TextRange> sources;

    SearchMappedText() = default;
    // Folds the source character by character; a character that folds into several gives each the same range.
    explicit SearchMappedText(std::string_view source);

    // Appends a piece of folded text that stands for `source`: one copy of the range per character the piece
    // adds to the text. A piece that fuses with the last character widens that character's range instead.
    void append(std::string_view piece, TextRange source);

    // The source ranges to mark for a match of `query` (folded here) of the given kind; `tokenText` is the text
    // whose word tokens are located in `text`. Sorted and merged.
    std::vector<TextRange> ranges(std::string_view query, SearchMatchKind kind, std::string_view tokenText) const;

    // Sorted by location, without empty ranges, overlapping or touching ranges joined.
    static std::vector<TextRange> merged(std::vector<TextRange> ranges);

    bool operator==(const SearchMappedText&) const = default;
};

}  // namespace vindrel
