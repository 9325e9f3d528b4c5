/*
 * Checks a memory of past search choices from recording to ranking. Recording turns a query and a
 * chosen window into an entry, merges it with earlier ones for the same key and keeps the list
 * ordered and bounded; boost then reads those entries to score a candidate window for a new query.
 * Entries may also arrive directly, through the constructor, the public list or JSON, and these
 * paths skip the merging and sorting that record does. Several tests use that to set up states
 * which record has to tidy up on its next call.
 */
#include <gtest/gtest.h>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchMemory.hpp"

using namespace vindrel;

namespace {

// The bundle and number go into the identity, while title and application name sit on the item
// itself. The identity's own fallback title is left unset, so a test of that path has to fill it
// in.
WindowItem window(std::string bundle, std::optional<std::int64_t> number, std::string title,
                  std::string application = "Safari") {
    WindowItem item;
    item.identity.bundleIdentifier = std::move(bundle);
    item.identity.windowNumber = number;
    item.applicationName = std::move(application);
    item.title = std::move(title);
    return item;
}

Date at(double seconds) { return Date::fromSecondsSince1970(seconds); }

class SearchMemoryTests : public ::testing::Test {
protected:
    // A member rather than a local, so the locale is pinned before each test body runs and
    // released after it; query normalization folds text by the current locale.
    test_support::PinnedLocale locale_;
};

TEST_F(SearchMemoryTests, NormalizesQueriesToJoinedTokens) {
    EXPECT_EQ(SearchMemoryEntry::normalizedQuery("  Safari  "), "safari");
    // The capital that starts "Parser" and the dot both end a token; the folded tokens are then
    // joined by single spaces.
    EXPECT_EQ(SearchMemoryEntry::normalizedQuery("HTMLParser.txt"), "html parser txt");
    EXPECT_EQ(SearchMemoryEntry::normalizedQuery("Visual-Studio"), "visual studio");
    EXPECT_EQ(SearchMemoryEntry::normalizedQuery(" -- "), "");
    // The constructor normalizes its query argument, so entries built by hand in these tests carry
    // the same keys that record would produce.
    EXPECT_EQ(SearchMemoryEntry("Safari", "b", std::nullopt, "", "", at(0), 1).query, "safari");
}

TEST_F(SearchMemoryTests, RecordingMergesChoicesOfTheSameWindow) {
    SearchMemory memory;
    const WindowItem safari = window("com.apple.Safari", 5, "Apple");
    memory.record("Safari", safari, at(10));
    memory.record("safari ", safari, at(20));
    ASSERT_EQ(memory.entries.size(), 1u);
    // Both spellings normalize to "safari", so the second call raises the use count to 2 and moves
    // the date from 10 to 20 instead of adding an entry.
    EXPECT_EQ(memory.entries[0], SearchMemoryEntry("safari", "com.apple.Safari", 5, "Apple", "Safari", at(20), 2));

    // Nothing to learn from a blank query or a window without an application.
    memory.record(" . ", safari, at(30));
    memory.record("safari", window("", 5, "Apple"), at(30));
    EXPECT_EQ(memory.entries.size(), 1u);

    // Entries that came in from a file as duplicates merge into the first on their next use: 3 + 4 + 1.
    SearchMemory loaded{{SearchMemoryEntry("notes", "n", 7, "A", "Notes", at(1), 3),
                         SearchMemoryEntry("other", "n", 7, "A", "Notes", at(5), 1),
                         SearchMemoryEntry("notes", "n", 7, "B", "Notes", at(2), 4)}};
    loaded.record("Notes", window("n", 7, "C", "Notes"), at(9));
    ASSERT_EQ(loaded.entries.size(), 2u);
    // Title and date come from the new use, not from either stored duplicate. The entry for
    // "other" names the same window but has another query, so it stays apart.
    EXPECT_EQ(loaded.entries[0], SearchMemoryEntry("notes", "n", 7, "C", "Notes", at(9), 8));
    EXPECT_EQ(loaded.entries[1].query, "other");

    // Counts from a damaged file saturate instead of wrapping.
    SearchMemory huge{{SearchMemoryEntry("notes", "n", 7, "A", "Notes", at(1), INT64_MAX),
                       SearchMemoryEntry("notes", "n", 7, "A", "Notes", at(1), INT64_MAX)}};
    // Adding the two counts and the new use in plain signed arithmetic would overflow, which is
    // undefined behaviour in C++.
    huge.record("notes", window("n", 7, "A", "Notes"), at(2));
    ASSERT_EQ(huge.entries.size(), 1u);
    EXPECT_EQ(huge.entries[0].useCount, INT64_MAX);
}

TEST_F(SearchMemoryTests, WindowsWithoutNumbersAreMatchedByTitle) {
    SearchMemory memory;
    memory.record("doc", window("app", std::nullopt, "Draft"), at(1));
    memory.record("doc", window("app", std::nullopt, "Draft"), at(2));
    EXPECT_EQ(memory.entries.size(), 1u);
    // Without a number the title is what tells two windows of one application apart, so a new
    // title makes a second entry.
    memory.record("doc", window("app", std::nullopt, "Final"), at(3));
    EXPECT_EQ(memory.entries.size(), 2u);
    // A numbered window never matches an entry without a number, even with the same title, nor the reverse.
    memory.record("doc", window("app", 4, "Final"), at(4));
    EXPECT_EQ(memory.entries.size(), 3u);
    // Joins the unnumbered "Final" entry recorded at 3 and leaves the numbered one alone, hence
    // still three.
    memory.record("doc", window("app", std::nullopt, "Final"), at(5));
    EXPECT_EQ(memory.entries.size(), 3u);

    // An empty title falls back to the identity's title.
    WindowItem untitled = window("app", std::nullopt, "");
    untitled.identity.fallbackTitle = "Untitled";
    memory.record("new", untitled, at(6));
    // The entry just recorded has the latest date, 6, and so stands at the front.
    EXPECT_EQ(memory.entries.front().fallbackTitle, "Untitled");
}

TEST_F(SearchMemoryTests, KeepsTheFiveHundredMostRecentlyUsed) {
    SearchMemory memory;
    // Filled directly, already in newest-first order: "q0" is dated 1000 and "q499" is dated 501,
    // which makes the last one the first to go.
    for (int i = 0; i < 500; ++i) memory.entries.emplace_back("q" + std::to_string(i), "app", i, "", "", at(1000 - i), 1);
    memory.record("fresh", window("app", 9999, "New"), at(2000));
    ASSERT_EQ(memory.entries.size(), 500u);
    EXPECT_EQ(memory.entries.front().query, "fresh");
    // The 501st entry pushes out "q499". The constructor splits letters from digits, so "q498" is
    // stored as "q 498".
    EXPECT_EQ(memory.entries.back().query, "q 498");

    // Among entries used at the same moment the more used stay; an earlier date takes its place by date.
    SearchMemory tied{{SearchMemoryEntry("a", "app", 1, "", "", at(5), 1), SearchMemoryEntry("b", "app", 2, "", "", at(5), 3)}};
    // The result is b, a, c: b has 3 uses against 1 for a at the same date, and c goes last
    // because its date is 1, although it was recorded last.
    tied.record("c", window("app", 3, ""), at(1));
    EXPECT_EQ(tied.entries[0].query, "b");
    EXPECT_EQ(tied.entries[1].query, "a");
    EXPECT_EQ(tied.entries[2].query, "c");
}

TEST_F(SearchMemoryTests, BoostsFollowTheRuleTable) {
    const WindowItem safari = window("com.apple.Safari", 5, "Apple");
    SearchMemory memory;
    memory.record("safari", safari, at(1));

    struct Case {
        std::string query;
        WindowItem item;
        // Third argument of boost. For the same item with another number and title, 1 gives 120
        // while 2 gives 0.
        std::int64_t count;
        double expected;
    };
    // The same number in the same bundle earns 260, and another number with the same title 230. A
    // typed prefix of the stored query earns 0.7 of the full value, but a single letter earns
    // nothing. The same number and title under another bundle also earn nothing.
    const std::vector<Case> cases = {
        {"safari", safari, 2, 260},
        {"saf", safari, 2, 0.7 * 260},
        {"s", safari, 2, 0},
        {"safari", window("com.apple.Safari", 6, "Apple"), 2, 230},
        {"safari", window("com.apple.Safari", 6, "Other"), 2, 0},
        {"safari", window("com.apple.Safari", 6, "Other"), 1, 120},
        {"safari", window("com.apple.Safari", 6, "Other", "Browser"), 1, 80},
        {"safari", window("org.mozilla.firefox", 5, "Apple"), 1, 0},
        {"", safari, 1, 0},
    };
    // Doubles are compared exactly, so the scaled boost must come out bit for bit as 0.7 * 260.
    for (const auto& c : cases) EXPECT_EQ(memory.boost(c.query, c.item, c.count), c.expected) << c.query;
    EXPECT_EQ(memory.boost("saf", safari, 2), 182.0);

    // Use counts add 6 each beyond the first, at most 24.
    for (const auto& [uses, expected] : std::vector<std::pair<std::int64_t, double>>{
             {1, 260}, {2, 266}, {3, 272}, {4, 278}, {5, 284}, {7, 284}, {INT64_MAX, 284}, {-3, 260}}) {
        const SearchMemory counted{{SearchMemoryEntry("safari", "com.apple.Safari", 5, "Apple", "Safari", at(1), uses)}};
        EXPECT_EQ(counted.boost("Safari", safari, 1), expected) << uses;
    }
}

TEST_F(SearchMemoryTests, PrefixPathMatchesStoredQueriesWordByWord) {
    const WindowItem code = window("com.microsoft.VSCode", 3, "main.cpp", "Code");
    SearchMemory memory{{SearchMemoryEntry("visual studio code", "com.microsoft.VSCode", 3, "main.cpp", "Code", at(1), 1),
                         SearchMemoryEntry("documents", "com.microsoft.VSCode", 3, "main.cpp", "Code", at(1), 1)}};
    // Each typed word must begin a stored word, in the stored order: "vis" and "stu" fit "visual"
    // and "studio", while the reversed pair below does not.
    EXPECT_EQ(memory.boost("vis stu", code, 2), 0.7 * 260);
    EXPECT_EQ(memory.boost("studio visual", code, 2), 0);
    // Reaches the second entry through the plural rule: the stem "doc" begins "documents".
    EXPECT_EQ(memory.boost("docs", code, 2), 0.7 * 260);
    EXPECT_EQ(memory.boost("v s", code, 2), 0);
}

TEST_F(SearchMemoryTests, RoundTripsItsJsonFormAndRefusesBrokenEntries) {
    const SearchMemory memory{{SearchMemoryEntry("safari", "com.apple.Safari", std::nullopt, "Apple", "Safari", at(100), 2),
                               SearchMemoryEntry("mail", "com.apple.mail", 42, "Inbox", "Mail", at(50), 1)}};
    const Json json = encodeJson(memory);
    // A missing number is left out of the written form rather than written as null; reading
    // accepts both, as the literal below shows.
    EXPECT_FALSE(json["entries"][0].contains("windowNumber"));
    EXPECT_EQ(json["entries"][1]["windowNumber"], 42);
    EXPECT_EQ(decodeJson<SearchMemory>(json), memory);

    // Stored queries are taken as they stand, unsorted and unmerged.
    const auto loaded = decodeJson<SearchMemory>(parseJson(
        R"({"entries":[{"query":"Not Normal","bundleIdentifier":"b","windowNumber":null,"fallbackTitle":"",)"
        R"("applicationName":"","lastUsedAt":1,"useCount":1,"extra":true}]})"));
    // Decoding does not normalize as the constructor does, and it ignores the unknown key "extra".
    EXPECT_EQ(loaded.entries[0].query, "Not Normal");
    EXPECT_EQ(loaded.entries[0].windowNumber, std::nullopt);

    EXPECT_THROW(decodeJson<SearchMemory>(parseJson(R"({"entries":[{"query":"a"}]})")), JsonDecodeError);
    // The window number may be absent, so the quoted use count is what makes this entry fail: a
    // string is not converted to a number.
    EXPECT_THROW(decodeJson<SearchMemory>(parseJson(
                     R"({"entries":[{"query":"a","bundleIdentifier":"b","fallbackTitle":"","applicationName":"",)"
                     R"("lastUsedAt":1,"useCount":"1"}]})")),
                 JsonDecodeError);
}

}  // namespace
