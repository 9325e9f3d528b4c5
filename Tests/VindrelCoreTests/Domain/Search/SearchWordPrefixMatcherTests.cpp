/*
 * Checks the rules by which a short query matches the beginnings of a title's words: one word,
 * words run together, pieces of successive words, initials, and initials followed by a word.
 * Tables fix the chosen examples first. Then slow reference versions of the rules, written below
 * as plain loops and recursion, are compared with the matcher on random small inputs. A final test
 * counts steps on a title built to make naive backtracking explode. Every match is a span of word
 * indexes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"

using namespace vindrel;

namespace {

using Words = std::vector<std::string>;
using Match = std::optional<SearchWordPrefixMatch>;
using M = SearchWordPrefixMatcher;

// The end is one past the last word: span(1, 2) covers word 1 alone.
Match span(std::int64_t first, std::int64_t end) { return SearchWordPrefixMatch{first, end}; }

TEST(SearchWordPrefixMatcherTests, PluralRuleCoversTheStem) {
    struct Case {
        std::string query, word;
        std::optional<std::int64_t> length;
    };
    // "apps" drops its "s" and the stem "app" either equals the word or begins a longer one, so
    // the length is 3. "bus" and "sys" are too short for that rule: they match "business" and
    // "system" as they stand, and not "bu" or "sy".
    const std::vector<Case> cases = {
        {"apps", "app", 3},      {"apps", "application", 3}, {"apps", "apples", 3}, {"apps", "ap", std::nullopt},
        {"docs", "document", 3}, {"bus", "business", 3},     {"bus", "bu", std::nullopt},
        {"apps", "apps", 4},     {"sys", "system", 3},        {"sys", "sy", std::nullopt},
        // Longer than the query word is required of a word that only shares the stem.
        {"apps", "appx", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(M::matchedPrefixLength(c.query, c.word), c.length) << c.query << "/" << c.word;

    // The search moves on past words that do not match, so the span starts at the word found and
    // not at the given start.
    EXPECT_EQ(M::wordPrefixMatch("apps", {"my", "app"}, 0), span(1, 2));
    EXPECT_EQ(M::wordPrefixMatch("sys", {"sy", "system"}, 0), span(1, 2));
    EXPECT_EQ(M::wordPrefixMatch("", {"a"}, 0), std::nullopt);
    // A start at the end of the list yields no match rather than an out-of-range read.
    EXPECT_EQ(M::wordPrefixMatch("a", {"a"}, 1), std::nullopt);
}

TEST(SearchWordPrefixMatcherTests, CompactSegmentedAcronymAndCompoundRules) {
    const Words vsc = {"visual", "studio", "code"};
    struct Case {
        const char* name;
        // Gives the four static rules one signature, so a single table can drive them.
        std::function<Match(const std::string&, const Words&, std::int64_t)> rule;
        std::string query;
        Words words;
        std::int64_t start;
        Match expected;
    };
    // "visstco" splits into "vis", "st" and "co", one piece per successive word; a segmented match
    // needs at least two pieces, so "code" fails on the single word "code" but fits "co" plus
    // "decode". "vcode" fails because one initial is no acronym. In "vscod" the word "x" is
    // skipped between the initials and "code". An empty word ends the acronym search altogether,
    // though starting behind it works.
    const std::vector<Case> cases = {
        {"full", M::fullCompactPrefixMatch, "ab", {"a", "b", "c"}, 0, span(0, 2)},
        {"full", M::fullCompactPrefixMatch, "abd", {"a", "b", "c"}, 0, std::nullopt},
        {"full", M::fullCompactPrefixMatch, "visualstu", vsc, 0, span(0, 2)},
        {"full", M::fullCompactPrefixMatch, "stud", vsc, 0, span(1, 2)},
        {"full", M::fullCompactPrefixMatch, "a", {"a", "b"}, 0, std::nullopt},
        {"full", M::fullCompactPrefixMatch, "ab", {"a", "b"}, 2, std::nullopt},
        {"segmented", M::segmentedCompactPrefixMatch, "visstco", vsc, 0, span(0, 3)},
        {"segmented", M::segmentedCompactPrefixMatch, "code", {"code"}, 0, std::nullopt},
        {"segmented", M::segmentedCompactPrefixMatch, "code", {"co", "decode"}, 0, span(0, 2)},
        {"segmented", M::segmentedCompactPrefixMatch, "vis", vsc, 0, std::nullopt},
        {"segmented", M::segmentedCompactPrefixMatch, "stco", vsc, 1, span(1, 3)},
        {"compound", M::compoundAcronymPrefixMatch, "vcode", {"visual", "code"}, 0, std::nullopt},
        {"compound", M::compoundAcronymPrefixMatch, "vscode", vsc, 0, span(0, 3)},
        {"compound", M::compoundAcronymPrefixMatch, "vscod", {"visual", "studio", "x", "code"}, 0, span(0, 4)},
        {"compound", M::compoundAcronymPrefixMatch, "vsc", vsc, 0, std::nullopt},
        {"acronym", M::acronymMatch, "vsc", vsc, 0, span(0, 3)},
        {"acronym", M::acronymMatch, "sc", vsc, 0, span(1, 3)},
        {"acronym", M::acronymMatch, "ab", {"x", "", "a", "b"}, 0, std::nullopt},
        {"acronym", M::acronymMatch, "ab", {"x", "", "a", "b"}, 2, span(2, 4)},
        {"acronym", M::acronymMatch, "v", vsc, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(c.query, c.words, c.start), c.expected) << c.name << " " << c.query << " from " << c.start;
}

TEST(SearchWordPrefixMatcherTests, MatchTriesTheRulesInOrderAndCompactScoresFollowTheTable) {
    const Words vsc = {"visual", "studio", "code"};
    // The four queries need different rules in turn: a single word's prefix, words run together,
    // initials plus a word, and initials alone. "vsc" is too short for the third and falls to the
    // last.
    EXPECT_EQ(M::match("stu", vsc, 0), span(1, 2));
    EXPECT_EQ(M::match("visualstu", vsc, 0), span(0, 2));
    EXPECT_EQ(M::match("vscode", vsc, 0), span(0, 3));
    EXPECT_EQ(M::match("vsc", vsc, 0), span(0, 3));
    EXPECT_EQ(M::match("zz", vsc, 0), std::nullopt);

    // "visualstudio" spells out two whole words and scores ten more than "visualstu", which stops
    // inside the second; the segmented "visstco" ranks below both.
    const std::vector<std::pair<std::string, std::optional<double>>> scores = {
        {"visualstudio", 96.0}, {"visualstu", 86.0}, {"visstco", 82.0}, {"vscode", 96.0}, {"x", std::nullopt},
        {"zzzz", std::nullopt},
    };
    for (const auto& [query, score] : scores) EXPECT_EQ(M::compactPrefixScore(query, vsc), score) << query;
}

TEST(SearchWordPrefixMatcherTests, ComparesWholeCharacters) {
    // 'é' written with a combining accent is one character: 'e' alone is no prefix of it.
    EXPECT_EQ(M::matchedPrefixLength("cafe", "cafe\u0301s"), std::nullopt);
    EXPECT_EQ(M::matchedPrefixLength("caf", "cafe\u0301s"), 3);
    // A flag is one character, so two of them make a two-character acronym.
    const std::string fr = "\U0001F1EB\U0001F1F7";
    const std::string de = "\U0001F1E9\U0001F1EA";
    // Each flag is two code points and eight bytes, so taking the first byte or code point of each
    // word would not rebuild the query.
    EXPECT_EQ(M::acronymMatch(fr + de, {fr + "x", de + "y"}, 0), span(0, 2));
}

// ---- The rules written out plainly, without memo or shortcuts, for ASCII words (one byte per character).

std::optional<std::int64_t> plainPrefixLength(const std::string& q, const std::string& w) {
    // A full prefix is taken before the stem is tried, so "apps" on "apps" gives 4 and not 3.
    if (w.starts_with(q)) return static_cast<std::int64_t>(q.size());
    if (q.size() >= 4 && q.back() == 's') {
        const std::string stem = q.substr(0, q.size() - 1);
        // The length condition turns down "appx", which is no longer than "apps", and lets
        // "apples" through.
        if (stem.size() >= 3 && (w == stem || (w.size() > q.size() && w.starts_with(stem))))
            return static_cast<std::int64_t>(stem.size());
    }
    return std::nullopt;
}

// For each start, words are joined until the text is as long as the query. With "ab" over "a",
// "b", "c" the second join gives "ab" and the span (0, 2). The leftmost start that fits wins.
Match plainFull(const std::string& q, const Words& words, std::int64_t start) {
    const auto n = static_cast<std::int64_t>(words.size());
    if (q.size() < 2 || start >= n) return std::nullopt;
    for (std::int64_t s = start; s < n; ++s) {
        std::string joined;
        for (std::int64_t k = s; joined.size() < q.size() && k < n; ++k) {
            joined += words[static_cast<std::size_t>(k)];
            if (joined.starts_with(q)) return span(s, k + 1);
        }
    }
    return std::nullopt;
}

// Takes the remaining query, the word to try and the number of pieces already used, and returns
// the index one past the last word used. Each piece must come from the word right after the
// previous one.
std::optional<std::int64_t> plainSegmentedEnd(const std::string& q, const Words& words, std::int64_t w, std::int64_t u) {
    const auto n = static_cast<std::int64_t>(words.size());
    if (w >= n || q.size() < 2) return std::nullopt;
    const std::string& word = words[static_cast<std::size_t>(w)];
    // The rest may end on this word only after an earlier piece; without the test on u, "code"
    // would match the single word "code".
    if (u > 0 && word.starts_with(q)) return w + 1;
    const std::size_t m = std::min(q.size(), word.size());
    if (m < 2) return std::nullopt;
    // Tries the longest piece first and falls back to shorter ones, leaving at least two
    // characters for the rest. For "visstco" the piece "vis" leaves "stco", "st" leaves "co", and
    // "code" begins with that, so the end is 3.
    for (std::size_t l = m; l >= 2; --l) {
        if (q.size() >= l + 2 && word.starts_with(q.substr(0, l)))
            if (auto end = plainSegmentedEnd(q.substr(l), words, w + 1, u + 1)) return end;
    }
    return std::nullopt;
}

Match plainSegmented(const std::string& q, const Words& words, std::int64_t start) {
    const auto n = static_cast<std::int64_t>(words.size());
    // Two pieces of at least two characters need a query of four.
    if (q.size() < 4 || start >= n) return std::nullopt;
    for (std::int64_t s = start; s < n; ++s)
        if (auto end = plainSegmentedEnd(q, words, s, 0)) return span(s, *end);
    return std::nullopt;
}

Match plainCompound(const std::string& q, const Words& words, std::int64_t start) {
    // Kept signed: with an empty list n - 1 is -1 and the check below returns, where an unsigned
    // size would wrap round to a huge value.
    const auto n = static_cast<std::int64_t>(words.size());
    if (q.size() < 4 || start >= n - 1) return std::nullopt;
    // The initials come from words s up to but not including a, and the remainder is matched from
    // word a on. For "vscode", s = 0 and a = 2 give "vs" and leave "code", which word 2 begins
    // with: span (0, 3).
    for (std::int64_t s = start; s <= n - 2; ++s) {
        for (std::int64_t a = s + 1; a <= n - 1; ++a) {
            std::string acronym;
            for (std::int64_t k = s; k < a; ++k) {
                // An empty word has no initial and ends the whole rule, not just this start; the
                // matcher has to agree on that.
                if (words[static_cast<std::size_t>(k)].empty()) return std::nullopt;
                acronym += words[static_cast<std::size_t>(k)][0];
            }
            if (!(acronym.size() >= 2 && q.starts_with(acronym))) continue;
            const std::string r = q.substr(acronym.size());
            if (r.size() < 2) continue;
            // The word for the remainder need not follow the initials directly, and the span still
            // covers the words skipped.
            for (std::int64_t j = a; j < n; ++j)
                if (plainPrefixLength(r, words[static_cast<std::size_t>(j)])) return span(s, j + 1);
            // The remainder's own start is dropped: the reported span begins at the first initial.
            if (auto full = plainFull(r, words, a)) return span(s, full->endWordIndex);
            // Starts with no pieces used, so the remainder itself must again split into at least
            // two.
            if (r.size() >= 4)
                for (std::int64_t w = a; w < n; ++w)
                    if (auto end = plainSegmentedEnd(r, words, w, 0)) return span(s, *end);
        }
    }
    return std::nullopt;
}

// Collects one initial per word until there are as many as query characters, then demands
// equality. For "sc" the first start gives "vs" and fails, the second gives "sc" and the span (1,
// 3). If the words run out first, the collected text is too short to be equal.
Match plainAcronym(const std::string& q, const Words& words, std::int64_t start) {
    const auto n = static_cast<std::int64_t>(words.size());
    if (q.size() < 2 || start >= n) return std::nullopt;
    for (std::int64_t s = start; s < n; ++s) {
        std::string collected;
        std::int64_t k = s;
        while (collected.size() < q.size() && k < n) {
            if (words[static_cast<std::size_t>(k)].empty()) return std::nullopt;
            collected += words[static_cast<std::size_t>(k)][0];
            ++k;
        }
        if (collected == q) return span(s, k);
    }
    return std::nullopt;
}

TEST(SearchWordPrefixMatcherTests, AgreesWithThePlainRulesOnSmallInputs) {
    // A fixed seed repeats the same inputs on the same standard library, so a failure can be
    // replayed.
    std::mt19937 random(20261216);
    // Three letters make shared prefixes frequent, and the "s" brings the plural rule into play.
    const std::string alphabet = "abs";
    auto randomText = [&](std::size_t minLength, std::size_t maxLength) {
        std::string text(std::uniform_int_distribution<std::size_t>(minLength, maxLength)(random), 'a');
        for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return text;
    };
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        Words words(std::uniform_int_distribution<std::size_t>(0, 6)(random));
        // Every fiftieth round also allows empty words, which lead into the early returns. They
        // are kept rare because they end the acronym rules at once.
        for (auto& word : words) word = randomText(round % 50 == 0 ? 0 : 1, 4);
        // Lengths from 0 to 9 fall on both sides of the minimum of two or four characters that the
        // rules require.
        const std::string query = randomText(0, 9);
        // The list may have fewer words than this start, so starts at or past the end are compared
        // as well.
        const auto start = std::uniform_int_distribution<std::int64_t>(0, 3)(random);
        const std::string context = query + " over " + std::to_string(words.size()) + " words from " + std::to_string(start);
        ASSERT_EQ(M::fullCompactPrefixMatch(query, words, start), plainFull(query, words, start)) << context;
        ASSERT_EQ(M::segmentedCompactPrefixMatch(query, words, start), plainSegmented(query, words, start)) << context;
        ASSERT_EQ(M::compoundAcronymPrefixMatch(query, words, start), plainCompound(query, words, start)) << context;
        ASSERT_EQ(M::acronymMatch(query, words, start), plainAcronym(query, words, start)) << context;
        // The last argument alternates between 0 and 1, so the recursion is checked both as a
        // first piece and as a later one.
        ASSERT_EQ(M::segmentedCompactEndIndex(query, words, start, round % 2), plainSegmentedEnd(query, words, start, round % 2))
            << context;
        ++compared;
    }
    EXPECT_EQ(compared, 20000);
}

TEST(SearchWordPrefixMatcherTests, RepeatedPrefixTitlesStayPolynomial) {
    // Every word shares every prefix of the query but its last character, so the plain rule tries every way of
    // cutting the query into pieces: far beyond a million steps for these sizes.
    Words words(24, std::string(10, 'a'));
    const std::string query = std::string(39, 'a') + "b";
    // The counter runs on across calls, so the test measures the difference.
    const std::uint64_t before = M::segmentedCompactStepCount();
    // No word contains a "b", so the last query character can never be placed and each search has
    // to exhaust its possibilities.
    EXPECT_EQ(M::segmentedCompactPrefixMatch(query, words, 0), std::nullopt);
    EXPECT_EQ(M::compoundAcronymPrefixMatch(query, words, 0), std::nullopt);
    EXPECT_EQ(M::match(query, words, 0), std::nullopt);
    EXPECT_EQ(M::compactPrefixScore(query, words), std::nullopt);
    const std::uint64_t steps = M::segmentedCompactStepCount() - before;
    // At most one evaluation per (query position, word) pair and call, plus the top-level starts.
    EXPECT_LE(steps, 6u * 41u * 25u);
    // Shows that the counter really moves; if it stayed at zero, the upper bound would hold
    // without proving anything.
    EXPECT_GT(steps, 0u);

    // The same shape still matches where the plain rule would: the last piece lands on a word that has it.
    words.push_back("ab");
    // The last word takes "ab"; nineteen pieces of two characters cover the other 38 a's from word 5 on.
    EXPECT_EQ(M::segmentedCompactPrefixMatch(query, words, 0), span(5, 25));
}

}  // namespace
