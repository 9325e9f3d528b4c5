#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

// Folding and word tokens of search texts. Both operations are memoized in process-wide tables that are safe to
// use from any thread; a change of locale while the process runs is not noticed by entries already cached.
struct SearchTokenization {
    // Case-, diacritic- and width-insensitive folding under the current locale, then lower-casing. Nothing is
    // trimmed or removed: 'Über Notes' gives 'uber notes'.
    static std::string normalized(std::string_view text);

    // The folded word tokens in text order, none empty: 'HTMLParser.txt' gives 'html', 'parser', 'txt'.
    static std::vector<std::string> normalizedTokens(std::string_view text);

    // The word tokens before folding, with their case and marks: 'iPhone15Pro' gives 'i', 'Phone', '15', 'Pro'.
    static std::vector<std::string> rawTokens(std::string_view text);

    // The folding itself, uncached: the text kit's folding, applied only to the runs that need more than
    // ASCII lower-casing.
    static std::string folded(std::string_view text);
};

}  // namespace vindrel
