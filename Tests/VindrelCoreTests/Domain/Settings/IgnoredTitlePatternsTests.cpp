/*
 * Tests the matching behind ignored window titles at two levels. The static glob compares a
 * pattern with a whole text, counting user-visible characters instead of code points. An
 * IgnoredTitlePatterns object first folds and trims its patterns and the title, drops blank
 * patterns, and then reports whether at least one pattern matches.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Settings/IgnoredTitlePatterns.hpp"

using namespace vindrel;

namespace {
const std::string flag = "\U0001F1EB\U0001F1F7";  // two code points, one character
}

TEST(IgnoredTitlePatternsTests, GlobMatchesWholeTextsOverCharacters) {
    struct Case {
        std::string pattern, text;
        bool expected;
    };
    // A star takes any run of characters, even none, and a question mark exactly one. In "a*b*c"
    // against "aXbYYc" the stars take "X" and "YY"; "acb" fails because no c follows the b.
    // Matching is anchored at both ends, so "term?nal" misses "my terminal".
    const std::vector<Case> cases = {
        {"*terminal*", "zsh \u2014 terminal", true},
        {"term?nal", "terminal", true},
        {"term?nal", "my terminal", false},
        {"?", flag, true},
        {"??", flag, false},
        {"a?b", "a" + flag + "b", true},
        {"?", "e\u0301", true},  // a letter with a combining accent is one character
        {"*", "", true},
        {"?", "", false},
        {"", "", true},
        {"", "x", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYYc", true},
        {"a*b*c", "acb", false},
        {"*.txt", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " ~ " + c.text);
        EXPECT_EQ(IgnoredTitlePatterns::glob(c.pattern, c.text), c.expected);
    }
}

TEST(IgnoredTitlePatternsTests, LongStarPatternsStayLinearInTheirRows) {
    // Exponential with backtracking; one pass of rows here.
    const std::string pattern = std::string(60, '*') + "a" + std::string(60, '*') + "b";
    const std::string text(4000, 'a');
    // The text has no b, so the pattern's last character cannot match, and a matcher that retries
    // star splits would go through them all before giving up.
    EXPECT_FALSE(IgnoredTitlePatterns::glob(pattern, text));
    EXPECT_TRUE(IgnoredTitlePatterns::glob(pattern, text + "b"));
}

TEST(IgnoredTitlePatternsTests, FoldedPatternsMatchFoldedTitles) {
    struct Case {
        std::vector<std::string> patterns;
        std::string title;
        bool expected;
    };
    // A pattern without wildcards matches anywhere in the title, so "private" is found inside a
    // longer one. A wildcard makes it cover the whole title: "report?" needs one more character
    // than "report" has.
    const std::vector<Case> cases = {
        {{"CAF\u00c9"}, "Caf\u00e9 menu", true},
        {{"\uff30\uff52\uff49\uff56\uff41\uff54\uff45"}, "A private note", true},  // full-width "Private"
        {{"private"}, "PRIV\u00c2TE stuff", true},
        {{"  Notes  "}, "my notes", true},
        {{"*"}, "anything", true},
        {{"*"}, "   ", false},       // folds to nothing: never dropped by a title rule
        {{"*"}, "", false},
        {{"?"}, flag, true},
        {{"?"}, " x ", true},        // the title is trimmed before matching
        {{"?"}, "xy", false},
        {{"  ", "\n"}, "anything", false},
        {{}, "anything", false},
        {{"nomatch", "*report*"}, "Quarterly REPORT", true},
        {{"report?"}, "report", false},
        {{"\uff0a"}, "full-width star", true},  // a full-width star folds to a wildcard
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(IgnoredTitlePatterns(c.patterns).matches(c.title), c.expected);
    }
    // A list of blank patterns counts as no patterns, not as one that matches everything.
    EXPECT_TRUE(IgnoredTitlePatterns({" \t"}).isEmpty());
}
