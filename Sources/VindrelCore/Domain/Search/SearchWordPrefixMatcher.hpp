#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Search/SearchWordPrefixMatch.hpp"

namespace vindrel {

// Pure matchers of one query word against a list of words (normally both folded). Lengths and prefixes count
// whole characters. A start index at or past the end of the list gives no match.
struct SearchWordPrefixMatcher {
    using Words = std::vector<std::string>;

    // Leading characters of `word` that `queryWord` matches, with the plural rule ('apps' covers 'app').
    static std::optional<std::int64_t> matchedPrefixLength(std::string_view queryWord, std::string_view word);

    // The first word from `start` that the query word prefixes.
    static std::optional<SearchWordPrefixMatch> wordPrefixMatch(std::string_view queryWord, const Words& words,
                                                                std::int64_t start);
    // Consecutive words joined without separator begin with the query word ('visualstu').
    static std::optional<SearchWordPrefixMatch> fullCompactPrefixMatch(std::string_view queryWord, const Words& words,
                                                                       std::int64_t start);
    // The query word cut into pieces of at least two characters, each prefixing the next word ('visstco').
    static std::optional<SearchWordPrefixMatch> segmentedCompactPrefixMatch(std::string_view queryWord,
                                                                            const Words& words, std::int64_t start);
    static std::optional<std::int64_t> segmentedCompactEndIndex(std::string_view queryWord, const Words& words,
                                                                 std::int64_t wordIndex, std::int64_t usedWordCount);
    // Initials of at least two words, then the rest as a prefix of a later word ('vscode').
    static std::optional<SearchWordPrefixMatch> compoundAcronymPrefixMatch(std::string_view queryWord,
                                                                           const Words& words, std::int64_t start);
    // Initials of consecutive words equal the query word ('vsc').
    static std::optional<SearchWordPrefixMatch> acronymMatch(std::string_view queryWord, const Words& words,
                                                             std::int64_t start);

    // The first of the five rules above that matches, tried in the order they are declared.
    static std::optional<SearchWordPrefixMatch> match(std::string_view queryWord, const Words& words,
                                                      std::int64_t start);

    // The whole query as one compact string from word 0: 96, 86 or 82, or absent.
    static std::optional<double> compactPrefixScore(std::string_view query, const Words& words);

    // Steps of the segmented rule evaluated on the calling thread, so that tests can see its work stay bounded.
    static std::uint64_t segmentedCompactStepCount();
};

}  // namespace vindrel
