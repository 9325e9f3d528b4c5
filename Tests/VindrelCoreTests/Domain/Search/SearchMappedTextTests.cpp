/*
 * Checks how a title is folded for matching while each folded character remembers where it came
 * from, so that a match can be marked in the title as shown. SearchMappedText keeps the folded
 * text and a parallel list of source ranges. Its ranges method locates a query according to a
 * match kind the caller already knows, and merges the pieces it finds. Offsets and lengths are in
 * UTF-16 units of the original text. Further tests cover the one-edit comparison, word prefixes
 * and the JSON form of highlights and match names.
 */
#include <gtest/gtest.h>

#include <random>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchMappedText.hpp"
#include "VindrelCore/Domain/Search/SearchMatchHighlights.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Domain/Search/SearchMatchedField.hpp"
#include "VindrelCore/Domain/Search/SearchTextEditDistance.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"
#include "VindrelCore/Support/Text.hpp"

using namespace vindrel;

namespace {

using Ranges = std::vector<TextRange>;

// Holds the pinned locale for the tests that fold text. Those that do not need it use plain TEST
// under other suite names, because gtest does not allow TEST and TEST_F to share a suite name.
class SearchMappedTextTests : public ::testing::Test {
protected:
    test_support::PinnedLocale locale_;
};

TEST(SearchTextEditDistanceTests, AcceptsExactlyOneEditBetweenTextsOfFourCharactersOrMore) {
    // Equal texts give false, and so does any pair where one side has fewer than four characters,
    // however close they are. Two swapped letters count as two edits, so 'straem' is not near
    // 'stream'. Characters are compared whole: an e with a combining accent against a plain e is
    // one replacement.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"abcd", "abcd", false}, {"abcd", "abce", true},    {"abcd", "abcde", true}, {"abcde", "abcd", true},
        {"abcd", "abxcd", true}, {"abcd", "abc", false},    {"abcd", "abcdef", false}, {"abxd", "abyz", false},
        {"xbcd", "abcd", true},  {"straem", "stream", false}, {"strem", "stream", true},
        {"cafe\u0301s", "cafes", true},
    };
    for (const auto& [a, b, expected] : cases) EXPECT_EQ(SearchTextEditDistance::isAtMostOne(a, b), expected) << a << "/" << b;
}

TEST_F(SearchMappedTextTests, MergesSortedRangesAndDropsEmptyOnes) {
    // Ranges that touch or overlap become one, and a gap of a single unit keeps them apart. Input
    // order does not matter. A range inside a longer one must not shorten it, so the end of the
    // merged range is the larger of both ends.
    const std::vector<std::pair<Ranges, Ranges>> cases = {
        {{}, {}},
        {{{0, 1}, {1, 1}, {2, 1}, {5, 2}}, {{0, 3}, {5, 2}}},
        {{{4, 0}, {2, -1}}, {}},
        {{{3, 2}, {0, 3}}, {{0, 5}}},
        {{{0, 2}, {3, 1}}, {{0, 2}, {3, 1}}},
        {{{0, 10}, {2, 3}}, {{0, 10}}},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(SearchMappedText::merged(input), expected);
}

TEST_F(SearchMappedTextTests, MapsEachFoldedCharacterToItsSourceRange) {
    const SearchMappedText cafe("Café");
    EXPECT_EQ(cafe.text, "cafe");
    EXPECT_EQ(cafe.sources, (Ranges{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));

    // 'ß' folds into two characters that both point at it.
    const SearchMappedText street("Straße");
    EXPECT_EQ(street.text, "strasse");
    // The two entries {4, 1} keep text and sources the same length. A query ending between the two
    // folded letters still marks the whole source character, as half of it cannot be highlighted:
    // 'strass' gives {0, 5}.
    EXPECT_EQ(street.sources, (Ranges{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(street.ranges("strass", SearchMatchKind::prefix, "Straße"), (Ranges{{0, 5}}));
    EXPECT_EQ(street.ranges("s", SearchMatchKind::prefix, "Straße"), (Ranges{{0, 1}}));

    // A character outside the basic plane takes two UTF-16 units.
    const SearchMappedText math("\U0001D400BC");
    EXPECT_EQ(math.sources, (Ranges{{0, 2}, {2, 1}, {3, 1}}));
    EXPECT_EQ(math.ranges("bc", SearchMatchKind::contains, "\U0001D400BC"), (Ranges{{2, 2}}));

    const SearchMappedText flag("\U0001F1EB\U0001F1F7 Paris");
    EXPECT_EQ(flag.sources.front(), (TextRange{0, 4}));
    EXPECT_EQ(flag.ranges("paris", SearchMatchKind::wordPrefix, "\U0001F1EB\U0001F1F7 Paris"), (Ranges{{5, 5}}));

    const SearchMappedText broken("ab\xFFz");
    // The invalid byte takes a place of its own instead of vanishing. If it were dropped, z would
    // be marked one position too early.
    EXPECT_EQ(broken.sources.size(), 4u);
    EXPECT_EQ(broken.ranges("z", SearchMatchKind::contains, "ab\xFFz"), (Ranges{{3, 1}}));
}

TEST_F(SearchMappedTextTests, CharactersThatFuseWhenFoldedKeepOneRangeBetweenThem) {
    // Two half-width Hangul letters fold to conjoining jamo that make one syllable together.
    const std::string title = "\uFFD3\uFFD3abc";
    const SearchMappedText hangul(title);
    EXPECT_EQ(search_characters::count(hangul.text), 4u);
    // Five source characters fold into four, so the first entry spans both letters. Keeping five
    // entries would shift each later one against the folded text, and 'abc' would be marked in the
    // wrong place.
    EXPECT_EQ(hangul.sources, (Ranges{{0, 2}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(hangul.ranges("abc", SearchMatchKind::contains, title), (Ranges{{2, 3}}));
}

TEST_F(SearchMappedTextTests, EveryFoldedCharacterHasExactlyOneSourceRange) {
    // Random texts from pieces that fold, fuse, split or vanish.
    const std::vector<std::string> pieces = {
        "a", "B", " ", "\uFFD3", "\uFFA1", "\uFFC2", "\u1100", "\u1161", "\u11A8", "\uAC00", "\u0301", "\u0345",
        "\u1FB3", "\u00DF", "\uFB01", "\uFF76", "\uFF9E", "\U0001F1EB", "\U0001F1F7", "\u200D", "\U0001F469",
        "\u05B0", "\r", "\n", "\xFF", "\u0130", "\u3000", "\uFF21",
    };
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // may draw other values in another library, so the round number alone does not identify a text
    // everywhere.
    std::mt19937 random(55);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 2000; ++round) {
        std::string source;
        for (int i = length(random); i > 0; --i) source += pieces[pick(random)];
        const SearchMappedText mapped(source);
        // This is the rule that lookups by index rest on: one source range for each character of
        // the folded text, as counted by search_characters and not in bytes. Length 0 is among the
        // draws, so the empty text is covered too.
        ASSERT_EQ(search_characters::count(mapped.text), mapped.sources.size()) << round;
    }
}

TEST_F(SearchMappedTextTests, MarksTheCharactersOfEachMatchKind) {
    // The kind is an input: ranges does not decide whether or how the query matches, it only finds
    // the characters to mark for that kind.
    struct Case {
        std::string source;
        std::string query;
        SearchMatchKind kind;
        Ranges expected;
    };
    // Some rows show choices that are easy to change by accident. 'vscode' takes the earliest
    // fitting letters, so its s is marked at 2 inside 'Visual' and not at 7. Fuzzy marks the whole
    // first word within one edit, which is 'Strum' and not the later 'Stream'. A subsequence is
    // marked completely or not at all: 'sfrx' finds s, f and r but returns nothing because x is
    // missing.
    const std::vector<Case> cases = {
        {"Safari", "saf", SearchMatchKind::prefix, {{0, 3}}},
        {"Safari", "safari", SearchMatchKind::exact, {{0, 6}}},
        {"Quarterly report", "port", SearchMatchKind::contains, {{12, 4}}},
        // The first occurrence only.
        {"abab abab", "ab", SearchMatchKind::contains, {{0, 2}}},
        {"My Apple Apps", "apps", SearchMatchKind::wordPrefix, {{3, 3}}},
        {"Visual Studio Code", "stu", SearchMatchKind::wordPrefix, {{7, 3}}},
        {"Visual Studio Code", "vsc", SearchMatchKind::acronym, {{0, 1}, {7, 1}, {14, 1}}},
        // Initials from the first located word on, even when the acronym itself started later.
        {"Open Visual Studio", "vs", SearchMatchKind::acronym, {{0, 1}, {5, 1}}},
        {"Visual Studio", "vis stu", SearchMatchKind::orderedWordPrefix, {{0, 3}, {7, 3}}},
        {"Visual Studio Code", "vscode", SearchMatchKind::orderedWordPrefix, {{0, 1}, {2, 1}, {14, 4}}},
        {"Visual Studio Code", "visualstu", SearchMatchKind::orderedWordPrefix, {{0, 6}, {7, 3}}},
        {"My Apple Apps", "my apps", SearchMatchKind::orderedWordPrefix, {{0, 2}, {3, 3}}},
        {"Video Stream", "strem", SearchMatchKind::fuzzy, {{6, 6}}},
        {"Dreams Stream", "strem", SearchMatchKind::fuzzy, {{7, 6}}},
        {"Strum Strim Stream", "strem", SearchMatchKind::fuzzy, {{0, 5}}},
        {"Visual Studio Code", "vsc", SearchMatchKind::subsequence, {{0, 1}, {2, 1}, {14, 1}}},
        {"Safari", "sfri", SearchMatchKind::subsequence, {{0, 1}, {2, 1}, {4, 2}}},
        {"Safari", "sfrx", SearchMatchKind::subsequence, {}},
        {"Safari", "saf", SearchMatchKind::emptyQuery, {}},
        {"Safari", "", SearchMatchKind::contains, {}},
    };
    for (const auto& c : cases) {
        const SearchMappedText mapped(c.source);
        EXPECT_EQ(mapped.ranges(c.query, c.kind, c.source), c.expected)
            << c.source << " / " << c.query << " / " << toString(c.kind);
    }
}

TEST(SearchMatchHighlightsTests, EncodesRangesAsPairsAndRequiresBothKeys) {
    const SearchMatchHighlights highlights{{{0, 3}}, {}};
    // Each range is written as a pair of start and length, and an empty list is still written. The
    // decoder insists on both keys and on nested pairs, so a bare [0,3] is refused.
    EXPECT_EQ(dumpJson(encodeJson(highlights)), R"({"application":[[0,3]],"title":[]})");
    EXPECT_EQ(decodeJson<SearchMatchHighlights>(parseJson(R"({"application":[[0,3]],"title":[[4,1]]})")),
              (SearchMatchHighlights{{{0, 3}}, {{4, 1}}}));
    EXPECT_THROW(decodeJson<SearchMatchHighlights>(parseJson(R"({"application":[[0,3]]})")), JsonDecodeError);
    EXPECT_THROW(decodeJson<SearchMatchHighlights>(parseJson(R"({"application":[0,3],"title":[]})")), JsonDecodeError);
}

TEST(SearchMatchVocabularyTests, StoredNamesAreExactAndRoundTrip) {
    EXPECT_EQ(parseEnum<SearchMatchKind>("orderedWordPrefix"), SearchMatchKind::orderedWordPrefix);
    EXPECT_EQ(parseEnum<SearchMatchKind>("OrderedWordPrefix"), std::nullopt);
    // Walks the name table itself, so a newly added entry is tested without a change here.
    for (const auto& [kind, name] : EnumNames<SearchMatchKind>::table)
        EXPECT_EQ(decodeJson<SearchMatchKind>(encodeJson(kind)), kind) << name;
    for (const auto& [field, name] : EnumNames<SearchMatchedField>::table)
        EXPECT_EQ(decodeJson<SearchMatchedField>(encodeJson(field)), field) << name;
    EXPECT_EQ(decodeJson<SearchMatchedField>(Json("bundleIdentifier")), SearchMatchedField::bundleIdentifier);
    // An unknown name throws when decoded from JSON, while parseEnum above reports it with an
    // empty optional.
    EXPECT_THROW(decodeJson<SearchMatchedField>(Json("title")), JsonDecodeError);
}

}  // namespace

namespace {

TEST_F(SearchMappedTextTests, HostileTitlesOfGreatLengthAreHandledWhole) {
    // Another program's title: very long, repeated words, broken UTF-8 and stray marks.
    std::string title;
    // Each round adds at least two short words, so with the last word there are more than 40000.
    // No title word contains an x, which the failing queries below rely on.
    for (int i = 0; i < 20000; ++i) title += (i % 7 == 0) ? "ab\xFF\xFE ba \u0301 " : "a b ";
    title += "Target";
    const std::vector<std::string> words = SearchTokenization::normalizedTokens(title);
    // Must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_GT(words.size(), 40000u);
    EXPECT_EQ(words.back(), "target");
    EXPECT_EQ(SearchWordPrefixMatcher::match("abxy", words, 0), std::nullopt);
    // The match is a half-open range of word indexes: the last word, and one past it.
    EXPECT_EQ(SearchWordPrefixMatcher::match("tar", words, 0), (SearchWordPrefixMatch{
                                                                   static_cast<std::int64_t>(words.size()) - 1,
                                                                   static_cast<std::int64_t>(words.size())}));
    // The repeated a, b and ab words can spell 'abababab' in an enormous number of ways, and the
    // final x makes them all fail. Trying each split in turn would not finish in reasonable time,
    // so this call also guards the running time.
    EXPECT_EQ(SearchWordPrefixMatcher::compactPrefixScore("ababababx", words), std::nullopt);

    const SearchMappedText mapped(title);
    // 'Target' is the last six units of the title. Finding it there shows that the offsets stayed
    // right across all the broken bytes and stray marks before it.
    const auto targetStart = static_cast<std::int64_t>(text::utf16Length(title)) - 6;
    EXPECT_EQ(mapped.ranges("target", SearchMatchKind::wordPrefix, title), (Ranges{{targetStart, 6}}));
}

}  // namespace
