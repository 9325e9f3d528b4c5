#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Domain/Search/SearchMatchedField.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"

namespace vindrel {

// How well a folded query matches a window's application name, its title, or both joined, directly or through
// romanized aliases. The ranking's scoring core; pure apart from the shared folding tables. Texts are passed as
// the window shows them and folded here; queries arrive folded. Scores add up in the order written, so the
// worked numbers come out exactly.
struct SearchMatchScoring {
    using Words = std::vector<std::string>;

    struct FieldMatch {
        SearchMatchedField field = SearchMatchedField::applicationName;
        SearchMatchKind kind = SearchMatchKind::exact;
        std::string text;  // as shown: the application name, the title, or both joined by one space
        double score = 0;
        bool isPhonetic = false;
        bool operator==(const FieldMatch&) const = default;
    };

    struct TextMatch {
        SearchMatchKind kind = SearchMatchKind::exact;
        double score = 0;
        bool operator==(const TextMatch&) const = default;
    };

    static std::optional<FieldMatch> bestMatch(std::string_view query, const WindowItem& item);
    static std::optional<FieldMatch> phoneticMatch(std::string_view query, const WindowItem& item,
                                                   const SearchPhoneticIndex& index);

    // The strongest kind with which the query matches one text, tried from exact down to subsequence.
    static std::optional<TextMatch> scoreText(std::string_view query, std::string_view text);
    static std::optional<double> scoreOrderedWordPrefixes(const Words& queryWords, const Words& words);
    static std::optional<double> scoreFuzzyWord(std::string_view query, const Words& words);
    static std::optional<double> scoreSubsequence(std::string_view query, std::string_view foldedText);

    static bool shouldSearchApplicationAndTitle(const Words& queryWords, std::string_view applicationName,
                                                std::string_view title);
    static bool shouldSearchTitleAndApplication(const Words& queryWords, std::string_view applicationName,
                                                std::string_view title);
    static bool queryWordMatchesApplicationName(std::string_view queryWord, std::string_view applicationName);
    static bool compactQueryCrossesApplicationAndTitle(std::string_view queryWord, std::string_view applicationName,
                                                       std::string_view title);
    static bool compactQueryUsesApplicationAcronymAndTitle(std::string_view queryWord,
                                                           std::string_view applicationName, std::string_view title);
    // A one-word query typed as a title piece followed by an application piece.
    static std::optional<double> scoreCompactTitleAndApplication(std::string_view queryWord,
                                                                 std::string_view applicationName,
                                                                 std::string_view title);
    static std::optional<double> scoreTitleQuery(std::string_view piece, const Words& titleWords);
};

}  // namespace vindrel
