/*
 * Checks the scores that one query earns against one text, and how they are combined over a
 * window's two fields. scoreText rates a single text by the kind of match; bestMatch compares the
 * application name, the title and both joined in either order, adding 58, 40 or 62 for where the
 * match lies. phoneticMatch does the same on readings from an index, at a lower score. The small
 * checks near the end decide when a joined text is worth trying. No bonus for age or focus is part
 * of these numbers.
 */
#include <gtest/gtest.h>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchMatchScoring.hpp"

using namespace vindrel;

namespace {

using S = SearchMatchScoring;
using TextMatch = S::TextMatch;
using FieldMatch = S::FieldMatch;

// Sets only the texts and an identifier made from the name, which is read before the name is moved
// from. No time or window state is set, since the scores here come from text alone.
WindowItem window(std::string application, std::string title) {
    WindowItem item;
    item.identity.bundleIdentifier = "app." + application;
    item.applicationName = std::move(application);
    item.title = std::move(title);
    return item;
}

class SearchMatchScoringTests : public ::testing::Test {
protected:
    test_support::PinnedLocale locale_;
};

TEST_F(SearchMatchScoringTests, TextScoresFollowTheLadder) {
    struct Case {
        std::string query;
        std::string text;
        std::optional<TextMatch> expected;
    };
    const std::string vsc = "Visual Studio Code";
    // A text can fit several kinds, and the row shows the one that wins: 'safar' is one edit from
    // 'Safari' but counts as a prefix. Ordered words start at 100 and lose 3 for a word left out,
    // so 'vis code' gets 97. A match inside a word starts at 74 and loses half a point per
    // character before it: 'port' at offset 12 gets 68. A single letter must begin a word, so 'a'
    // finds nothing in 'Mail'.
    const std::vector<Case> cases = {
        {"visual studio code", vsc, TextMatch{SearchMatchKind::exact, 130}},
        {"visual stu", vsc, TextMatch{SearchMatchKind::prefix, 110}},
        {"vis stu", vsc, TextMatch{SearchMatchKind::orderedWordPrefix, 100}},
        {"vis code", vsc, TextMatch{SearchMatchKind::orderedWordPrefix, 97}},
        {"stu code", vsc, TextMatch{SearchMatchKind::orderedWordPrefix, 97}},
        {"stu", vsc, TextMatch{SearchMatchKind::wordPrefix, 94}},
        {"vsc", vsc, TextMatch{SearchMatchKind::acronym, 90}},
        {"visualstudio", vsc, TextMatch{SearchMatchKind::orderedWordPrefix, 96}},
        {"studiocod", vsc, TextMatch{SearchMatchKind::orderedWordPrefix, 86}},
        {"port", "Quarterly report", TextMatch{SearchMatchKind::contains, 68}},
        {"ua", "Quarterly report", TextMatch{SearchMatchKind::contains, 73.5}},
        {"safaro", "Safari", TextMatch{SearchMatchKind::fuzzy, 70}},
        {"safar", "Safari", TextMatch{SearchMatchKind::prefix, 110}},
        {"safarii", "Safari", TextMatch{SearchMatchKind::fuzzy, 65.75}},
        {"sfri", "Safari", TextMatch{SearchMatchKind::subsequence, 55.3}},
        {"sfrx", "Safari", std::nullopt},
        {"s", "Safari", TextMatch{SearchMatchKind::prefix, 110}},
        {"a", "Mail", std::nullopt},
        {"", "Mail", std::nullopt},
        {"mail", "", std::nullopt},
        {"cafe", "Café", TextMatch{SearchMatchKind::exact, 130}},
        {"\u03B1", "\u1FB3", TextMatch{SearchMatchKind::exact, 130}},
    };
    for (const auto& c : cases) EXPECT_EQ(S::scoreText(c.query, c.text), c.expected) << c.query << " / " << c.text;
    // The contains score falls to 59 at offset 30 and stays there.
    EXPECT_EQ(S::scoreText("zq", std::string(40, 'x') + "zq")->score, 59);
}

TEST_F(SearchMatchScoringTests, SubsequenceRewardsRunsAndChargesSkips) {
    EXPECT_EQ(S::scoreSubsequence("sfri", "safari"), 55.3);
    // Letters that follow each other directly earn the most, 60 here, against 55.3 for 'sfri' with
    // its two gaps.
    EXPECT_EQ(S::scoreSubsequence("abc", "abc"), 38 + 3 + 9 + 10.0);
    // Three hundred skipped letters would push the score far below zero. The floor of 1 keeps it a
    // match, which differs from no value at all.
    EXPECT_EQ(S::scoreSubsequence("az", "a" + std::string(300, 'x') + "z"), 1.0);
    EXPECT_EQ(S::scoreSubsequence("ab", "ba"), std::nullopt);
    EXPECT_EQ(S::scoreFuzzyWord("strem", {"video", "stream", "strum"}), 70.0);
    // Seven words are skipped, which would cost 21 at 3 each, but the loss stops at 18.
    EXPECT_EQ(S::scoreOrderedWordPrefixes({"a", "b"}, {"a", "x", "x", "x", "x", "x", "x", "x", "b"}), 82.0);
    // Both words are there, but in the wrong order, and the order of the query counts.
    EXPECT_EQ(S::scoreOrderedWordPrefixes({"b", "a"}, {"a", "b"}), std::nullopt);
}

TEST_F(SearchMatchScoringTests, BestMatchPrefersTheApplicationNameAndJoinedTexts) {
    struct Case {
        std::string query;
        WindowItem item;
        std::optional<FieldMatch> expected;
    };
    // The expected scores are the text score plus the bonus for the place. 'notes' is exact in
    // both fields: 130 + 58 = 188 for the application beats 130 + 40 = 170 for the title. 'safari
    // apple' is exact on the joined text, so 130 + 62 = 192. The matched text keeps the shown
    // spelling and the order in which the fields were joined, and the last member is false because
    // these are direct matches.
    const std::vector<Case> cases = {
        {"notes", window("Notes", "Notes"),
         FieldMatch{SearchMatchedField::applicationName, SearchMatchKind::exact, "Notes", 188, false}},
        {"vscnotes", window("Visual Studio Code", "notes.txt"),
         FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                    "Visual Studio Code notes.txt", 158, false}},
        {"saf", window("Safari", "Apple"),
         FieldMatch{SearchMatchedField::applicationName, SearchMatchKind::prefix, "Safari", 168, false}},
        {"apple", window("Safari", "Apple"),
         FieldMatch{SearchMatchedField::windowTitle, SearchMatchKind::exact, "Apple", 170, false}},
        // Two words, the first naming the application: the joined text beats either field alone.
        {"safari apple", window("Safari", "Apple"),
         FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::exact, "Safari Apple", 192, false}},
        {"apple saf", window("Safari", "Apple"),
         FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::prefix, "Apple Safari", 172, false}},
        // One compact word typed as a title piece then an application piece.
        {"readmecode", window("Visual Studio Code", "README.md"),
         FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                    "README.md Visual Studio Code", 156, false}},
        {"zzz", window("Safari", "Apple"), std::nullopt},
        {"safari", window("Safari", ""),
         FieldMatch{SearchMatchedField::applicationName, SearchMatchKind::exact, "Safari", 188, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(S::bestMatch(c.query, c.item), c.expected) << c.query;
}

TEST_F(SearchMatchScoringTests, JoinedFieldChecks) {
    EXPECT_TRUE(S::queryWordMatchesApplicationName("vsc", "Visual Studio Code"));
    EXPECT_TRUE(S::queryWordMatchesApplicationName("visualstu", "Visual Studio Code"));
    EXPECT_FALSE(S::queryWordMatchesApplicationName("", "Safari"));
    EXPECT_FALSE(S::queryWordMatchesApplicationName("saf", ""));
    // The query must use up a piece of both fields: 'saf' from one and 'app' from the other. A
    // query that ends within the application name does not cross over, even when it is the
    // complete name.
    EXPECT_TRUE(S::compactQueryCrossesApplicationAndTitle("safapp", "Safari", "Apple"));
    EXPECT_FALSE(S::compactQueryCrossesApplicationAndTitle("saf", "Safari", "Apple"));
    EXPECT_FALSE(S::compactQueryCrossesApplicationAndTitle("safari", "Safari", "Apple"));
    EXPECT_TRUE(S::compactQueryUsesApplicationAcronymAndTitle("vscnotes", "Visual Studio Code", "notes.txt"));
    // A one-word name has no initials 'vsc' to offer, so the query cannot be split this way.
    EXPECT_FALSE(S::compactQueryUsesApplicationAcronymAndTitle("vscnotes", "Code", "notes.txt"));
    EXPECT_EQ(S::scoreTitleQuery("readme", {"readme", "md"}), 94.0);
    EXPECT_EQ(S::scoreTitleQuery("rm", {"x", "readme", "md"}), 87.0);
    EXPECT_EQ(S::scoreTitleQuery("zz", {"readme"}), std::nullopt);
    EXPECT_TRUE(S::shouldSearchTitleAndApplication({"apple", "saf"}, "Safari", "Apple"));
    // A single query word cannot name both fields, and in the next check an empty title leaves
    // nothing to join.
    EXPECT_FALSE(S::shouldSearchTitleAndApplication({"saf"}, "Safari", "Apple"));
    EXPECT_FALSE(S::shouldSearchApplicationAndTitle({"saf", "apple"}, "Safari", ""));
}

TEST_F(SearchMatchScoringTests, PhoneticMatchesScore35BelowDirectOnesAndKeepTheShownText) {
    // The index gets its readings from this function, so the test does not depend on a system
    // transliterator. The accented readings are folded before matching, which is why the plain
    // query 'wei xin' is exact.
    SearchPhoneticIndex index([](std::string_view text) -> std::optional<std::string> {
        if (text == "微信") return "wēi xìn";
        if (text == "北京") return "běi jīng";
        return std::nullopt;
    });
    index.update({"微信", "北京"});
    // 130 for exact plus 58 for the application name, less 35, is 153. The title gives 130 + 40 -
    // 35 = 135, and the joined text 130 + 62 - 35 = 157.
    EXPECT_EQ(S::phoneticMatch("wei xin", window("微信", "Chat"), index),
              (FieldMatch{SearchMatchedField::applicationName, SearchMatchKind::exact, "微信", 153, true}));
    EXPECT_EQ(S::phoneticMatch("wei xin", window("Messages", "微信"), index),
              (FieldMatch{SearchMatchedField::windowTitle, SearchMatchKind::exact, "微信", 135, true}));
    EXPECT_EQ(S::phoneticMatch("wei xin bei jing", window("微信", "北京"), index),
              (FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::exact, "微信 北京", 157, true}));
    // Here the title's reading comes first, so the fields are joined in that order and the query
    // is a prefix of it: 110 + 62 - 35 = 137.
    EXPECT_EQ(S::phoneticMatch("bei jing wei", window("微信", "北京"), index),
              (FieldMatch{SearchMatchedField::applicationAndTitle, SearchMatchKind::prefix, "北京 微信", 137, true}));
    // Names without a reading give no phonetic match, even when the query equals them; finding
    // those is left to bestMatch. An index that was never filled finds nothing either.
    EXPECT_EQ(S::phoneticMatch("safari", window("Safari", "Apple"), index), std::nullopt);
    EXPECT_EQ(S::phoneticMatch("wei", window("微信", "Chat"), SearchPhoneticIndex()), std::nullopt);
}

}  // namespace
