#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Domain/Search/SearchMatchedField.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Domain/Search/SearchPreparedText.hpp"
#include "VindrelCore/Support/TextRange.hpp"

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

    // What one query found on each prepared text of a window list, so that windows sharing an application
    // name or a title score it once. Only for texts with a slot below the count it was made for.
    class QueryMemo {
    public:
        explicit QueryMemo(std::size_t slots) : slots_(slots) {}

        std::optional<TextMatch> scoreText(const SearchPreparedText& query, const SearchPreparedText& text);
        bool queryWordMatchesApplicationName(std::string_view queryWord, const SearchPreparedText& application);
        std::optional<double> scoreTitleQuery(std::string_view piece, const SearchPreparedText& title);
        // The marks of a direct match of this kind on the text (SearchMappedText's ranges, the text its own
        // token text).
        std::vector<TextRange> directRanges(std::string_view query, SearchMatchKind kind,
                                            const SearchPreparedText& text);

    private:
        struct Slot {
            std::optional<std::optional<TextMatch>> textMatch;
            std::vector<std::pair<std::string, bool>> applicationPieces;
            std::vector<std::pair<std::string, std::optional<double>>> titlePieces;
            std::vector<std::pair<SearchMatchKind, std::vector<TextRange>>> ranges;
        };
        Slot* slot(const SearchPreparedText& text);
        std::vector<Slot> slots_;
    };

    // The two entry points over prepared texts: the query prepared with ofFoldedQuery, the window's texts
    // and romanized aliases with of(). `joinedWords` are the application's words then the title's, when
    // known; the memo, when given, is the query's.
    static std::optional<FieldMatch> bestMatch(const SearchPreparedText& query, const SearchPreparedText& application,
                                               const SearchPreparedText& title, const Words* joinedWords,
                                               QueryMemo* memo);
    static std::optional<FieldMatch> phoneticMatch(const SearchPreparedText& query,
                                                   const SearchPreparedText& application,
                                                   const SearchPreparedText& title,
                                                   const SearchPreparedText* applicationAlias,
                                                   const SearchPreparedText* titleAlias, QueryMemo* memo);
    static std::optional<TextMatch> scoreText(const SearchPreparedText& query, const SearchPreparedText& text);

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
