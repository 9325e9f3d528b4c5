/*
 * Checks the text preparation behind search: folding to a comparable form, splitting into words,
 * and the cache that keeps computed results by string. Raw tokens are cut from the original text,
 * since the cuts depend on capitals that folding removes, and normalized tokens are the folded
 * form of those pieces. The cache tests fix its exact capacity and what happens on the miss after
 * it. The last test runs folding and tokenizing from several threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchStringCache.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"

using namespace vindrel;

namespace {

using Words = std::vector<std::string>;

// Folding follows the current locale: every test here runs under one pinned locale.
class SearchTokenizationTests : public ::testing::Test {
protected:
    test_support::PinnedLocale locale_;
};

TEST_F(SearchTokenizationTests, FoldsCaseDiacriticsAndWidthThenLowercases) {
    // Folding alone keeps separators, tabs and leading spaces. One character may become several:
    // "ß" gives "ss" and the "fi" ligature two letters. Half-width katakana widen and lose their
    // voicing marks, which count as diacritics. A broken UTF-8 byte turns into U+FFFD while the
    // "(" after it survives.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Café", "cafe"},
        {"Cafe\u0301", "cafe"},
        {"ＡＢＣ", "abc"},
        {"Über Notes", "uber notes"},
        {"Build 2.0.1 — Draft!", "build 2.0.1 — draft!"},
        {"Straße", "strasse"},
        {"\uFB01le", "file"},
        {"ｶﾞｲﾄﾞ", "カイト"},
        {"İstanbul", "istanbul"},
        {"微信 Chat", "微信 chat"},
        {"  Mixed\tSpaces ", "  mixed\tspaces "},
        {"", ""},
        {"ab\xC3(", "ab\uFFFD("},
        // The iota subscript is a diacritic like the others, however it is written.
        {"\u1FB3", "\u03B1"},
        {"\u1FBC", "\u03B1"},
        {"\u1FB4", "\u03B1"},
        {"\u03B1\u0345", "\u03B1"},
        {"\u1FF3\u03B4\u03AE", "\u03C9\u03B4\u03B7"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(SearchTokenization::normalized(source), expected) << source;
        // Both entry points must give the same result for every row.
        EXPECT_EQ(SearchTokenization::folded(source), expected) << source;
    }
}

TEST_F(SearchTokenizationTests, FoldsTheDottedAndDotlessIByTheLocale) {
    locale_.change("tr_TR");
    // In Turkish a capital "I" lowers to the dotless "ı" and "İ" to a plain "i".
    EXPECT_EQ(SearchTokenization::folded("IRMAK İzmir"), "ırmak izmir");
    locale_.change("en_US");
    // Same text, new locale: a result kept from the Turkish round would still begin with "ı" and
    // fail here.
    EXPECT_EQ(SearchTokenization::folded("IRMAK İzmir"), "irmak izmir");
}

TEST_F(SearchTokenizationTests, SplitsRawTokensAtCaseDigitAndSeparatorBoundaries) {
    // In a row of capitals, the last one before a small letter starts the next word: "HTMLParser"
    // cuts before "P" and "ABc" before "B". Case and accents are kept, a combining accent stays
    // with its letter, Han next to Latin makes no cut, and a broken byte separates like
    // punctuation.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"HTMLParser", {"HTML", "Parser"}},
        {"iOS", {"i", "OS"}},
        {"ABC", {"ABC"}},
        {"ABc", {"A", "Bc"}},
        {"A1B2", {"A", "1", "B", "2"}},
        {"15Pro", {"15", "Pro"}},
        {"abc123", {"abc", "123"}},
        {"fooBar", {"foo", "Bar"}},
        {"hello_world", {"hello", "world"}},
        {"Build 2.0.1", {"Build", "2", "0", "1"}},
        {"Éclair Über", {"Éclair", "Über"}},
        {"E\u0301COLE", {"E\u0301COLE"}},
        {"微信Chat", {"微信Chat"}},
        {"Ⅻ Chapter", {"Ⅻ", "Chapter"}},
        {"bad\xFFtitle", {"bad", "title"}},
        {"", {}},
        {"  ", {}},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(SearchTokenization::rawTokens(source), expected) << source;
}

TEST_F(SearchTokenizationTests, ACasedLetterWithoutAnotherCaseIsBothLowerAndUpperCase) {
    // Such a letter is lower-case before a capital and upper-case after a small letter, so it splits
    // either way; before a small letter it is an ordinary start of a word.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"ℂℍ", {"ℂ", "ℍ"}},
        {"nº", {"n", "º"}},
        {"aĸ", {"a", "ĸ"}},
        {"aℓ", {"a", "ℓ"}},
        {"ℂD", {"ℂ", "D"}},
        {"ĸa", {"ĸa"}},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(SearchTokenization::rawTokens(source), expected) << source;
}

TEST_F(SearchTokenizationTests, NormalizedTokensAreFoldedAndNeverEmpty) {
    // The cut comes before the folding: "iPhone15Pro" gives "i", "Phone", "15", "Pro" and then
    // lower case. Folded first, it would have no capital left to cut at.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"HTMLParser.txt", {"html", "parser", "txt"}},
        {"iPhone15Pro", {"i", "phone", "15", "pro"}},
        {"hello_world", {"hello", "world"}},
        {"Visual Studio Code", {"visual", "studio", "code"}},
        // A lone Hebrew point is a letter by its properties but folds to nothing.
        {"a \u05B0 b", {"a", "b"}},
        {"  ", {}},
        {"", {}},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(SearchTokenization::normalizedTokens(source), expected) << source;
        // Asks again for the same text, so a repeated answer must equal the first one.
        EXPECT_EQ(SearchTokenization::normalizedTokens(source), expected) << source << " (cached)";
    }
}

TEST(SearchStringCacheTests, EmptiesWholeOnTheMissPastItsCapacity) {
    SearchStringCache<int> cache;
    int computed = 0;
    // Each miss stores the next number, so key "17", the eighteenth, holds 18. That lets later
    // lines tell a stored value from a fresh one.
    for (int i = 0; i < 8191; ++i) cache.value(std::to_string(i), [&] { return ++computed; });
    EXPECT_EQ(cache.count(), 8191u);
    // The 8192nd key still fits; nothing is dropped yet.
    cache.value("8191", [&] { return ++computed; });
    EXPECT_EQ(cache.count(), 8192u);

    // A hit neither computes nor evicts.
    EXPECT_EQ(cache.value("17", [&] { return -1; }), 18);
    EXPECT_EQ(cache.count(), 8192u);

    // One key more clears the whole table before the new value goes in, which leaves a count of 1.
    EXPECT_EQ(cache.value("new", [&] { return 99; }), 99);
    EXPECT_EQ(cache.count(), 1u);
    // The old value 18 is gone, so the callback runs and its -1 is returned.
    EXPECT_EQ(cache.value("17", [&] { return -1; }), -1);
}

TEST(SearchStringCacheTests, ManyThreadsFoldAndTokenizeTheSameTextsAlike) {
    // Overlapping keys from several threads, past the capacity so that the tables are also emptied meanwhile.
    constexpr int threadCount = 4;
    constexpr int keysPerThread = 6000;
    std::vector<std::thread> threads;
    // One slot per thread, so no two threads write the same element and no lock is needed; the
    // slots are read after the joins.
    std::vector<int> mismatches(threadCount, 0);
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < keysPerThread; ++i) {
                // Different strides make the threads meet on the same keys in a different order:
                // thread 0 walks 0 to 5999, thread 1 the even numbers, wrapping at 9000.
                const int key = (i * (t + 1)) % 9000;
                const std::string title = "Window" + std::to_string(key) + " Café_Notes";
                const std::string expectedFold = "window" + std::to_string(key) + " cafe_notes";
                // Tokenizing cuts between "Window" and the number and at the underscore, while the
                // folded text above keeps the underscore.
                const Words expectedTokens = {"window", std::to_string(key), "cafe", "notes"};
                if (SearchTokenization::normalized(title) != expectedFold) ++mismatches[static_cast<std::size_t>(t)];
                if (SearchTokenization::normalizedTokens(title) != expectedTokens)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
