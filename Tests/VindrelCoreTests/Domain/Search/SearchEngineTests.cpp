/*
 * Runs whole searches through SearchEngine and checks order, scores, match kinds and highlights of
 * the results. The fixture's search helper passes one fixed time to a fresh engine, so a result
 * depends just on the query, the windows, the memory, the preferred display and the phonetic index
 * given to it. The expected totals add a text match score to bonuses for window state, age and
 * focus. A rank tier comes before the score, which is why some tests expect a lower score to be
 * listed first.
 */
#include <gtest/gtest.h>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchEngine.hpp"

using namespace vindrel;

namespace {

using Ranges = std::vector<TextRange>;

// The windows' times are offsets from this instant, and the engine receives it as the current
// time. Ages are therefore exact, and scores can be compared without a tolerance.
const Date now = Date::fromSecondsSince1970(1'800'000'000);

// Builds a window seen right now and never focused. The bundle identifier is made from the
// application name before that string is moved from; swapping the two steps would read a
// moved-from string. The process identifier is the same for all windows, so two windows of one
// application differ in identity just by their number.
WindowItem window(std::string application, std::string title, std::int64_t number = 1) {
    WindowItem item;
    item.identity.bundleIdentifier = "app." + application;
    item.identity.processIdentifier = 100;
    item.identity.windowNumber = number;
    item.applicationName = std::move(application);
    item.title = std::move(title);
    item.lastSeenAt = now;
    return item;
}

DisplayInfo display(std::uint32_t id) {
    DisplayInfo info;
    info.id = id;
    return info;
}

class SearchEngineTests : public ::testing::Test {
protected:
    // The defaults describe a plain search: nothing remembered, no preferred display and an empty
    // phonetic index. A test passes an argument only when it is about that influence.
    std::vector<SearchResult> search(std::string_view query, const std::vector<WindowItem>& items,
                                     const SearchMemory& memory = {}, std::optional<std::uint32_t> preferred = std::nullopt,
                                     const SearchPhoneticIndex& index = SearchPhoneticIndex()) const {
        return SearchEngine().search(query, items, memory, now, preferred, index);
    }

    // As a member it is built before each test body and destroyed after it, since gtest creates a
    // new fixture object for every test.
    test_support::PinnedLocale locale_;
};

// With no text to match, the bonuses alone make the score. The front window gets 260 for being
// focused now, 27 for its visible state, 10 for being seen now and 18 for standing on preferred
// display 7, which gives 315. The same window on display 8 lacks the 18 and gets 297. The buried
// one was never focused, is hidden, minimized and on another space, and was seen 600 seconds ago,
// so nothing is left.
TEST_F(SearchEngineTests, EmptyQueryListsEveryWindowByItsBonuses) {
    WindowItem front = window("Safari", "Apple", 1);
    front.lastFocusedAt = now;
    front.display = display(7);
    WindowItem elsewhere = front;
    elsewhere.identity.windowNumber = 2;
    elsewhere.display = display(8);
    WindowItem buried = window("Mail", "Inbox", 3);
    buried.isHidden = true;
    buried.isMinimized = true;
    buried.isOnCurrentSpace = false;
    buried.lastSeenAt = now.addingTimeInterval(-600);
    buried.display = display(8);

    // A query of nothing but whitespace must behave exactly like an empty one.
    for (const std::string query : {"", "  \n\t "}) {
        const auto results = search(query, {buried, elsewhere, front}, {}, 7);
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0].score, 315);
        EXPECT_EQ(results[0].item, front);
        EXPECT_EQ(results[1].score, 297);
        EXPECT_EQ(results[2].score, 0);
        for (const SearchResult& result : results) {
            EXPECT_EQ(result.matchKind, SearchMatchKind::emptyQuery);
            EXPECT_EQ(result.matchedField, SearchMatchedField::applicationName);
            EXPECT_EQ(result.matchedText, result.item.applicationName);
            EXPECT_EQ(result.highlights, std::nullopt);
        }
    }
    EXPECT_TRUE(search("", {}).empty());
}

TEST_F(SearchEngineTests, QueryScoresAddTheMatchAndRecencyBonuses) {
    const auto results = search("saf", {window("Safari", "Apple"), window("Mail", "Inbox")});
    ASSERT_EQ(results.size(), 1u);
    // 168 for the prefix match on the application name, 27 for the window state and 10 for being
    // seen now. Mail does not match and is left out, not listed with a low score.
    EXPECT_EQ(results[0].score, 205);
    EXPECT_EQ(results[0].matchKind, SearchMatchKind::prefix);
    EXPECT_EQ(results[0].matchedField, SearchMatchedField::applicationName);
    EXPECT_EQ(results[0].matchedText, "Safari");
    EXPECT_EQ(results[0].highlights, (SearchMatchHighlights{{{0, 3}}, {}}));

    WindowItem focused = window("Safari", "Apple");
    focused.lastFocusedAt = now;
    focused.lastSeenAt = now.addingTimeInterval(-90);
    // The seen bonus loses one point a minute, so 90 seconds leave 8.5 of 10. With a typed query
    // the focus bonus shrinks from 260 to 260 * 3 / 26 = 30, so that focus weighs less against the
    // text match. EXPECT_EQ compares doubles exactly, so even a reordered sum in the engine could
    // fail here.
    EXPECT_EQ(search("saf", {focused})[0].score, 168 + 27 + 8.5 + 260 * (3.0 / 26.0));
    EXPECT_EQ(search("saf", {focused})[0].score - (168 + 27 + 8.5), 30);

    // The same ranges in both fields when the title is the application name.
    EXPECT_EQ(search("not", {window("Notes", "Notes")})[0].highlights, (SearchMatchHighlights{{{0, 3}}, {{0, 3}}}));
    // Canonically the same, but of other lengths: each field is marked on its own text.
    EXPECT_EQ(search("\u00E9", {window("e\u0301", "\u00E9")})[0].highlights,
              (SearchMatchHighlights{{{0, 2}}, {{0, 1}}}));
    EXPECT_EQ(search("\u00E9", {window("\u00E9", "e\u0301")})[0].highlights,
              (SearchMatchHighlights{{{0, 1}}, {{0, 2}}}));
}

// A choice stored for this very query lifts its window into the same tier as an exact match, and
// the boost then decides within that tier.
TEST_F(SearchEngineTests, RememberedChoicesRankInTheTopTier) {
    const WindowItem remembered = window("Quartz", "Stuff", 1);  // 'qz' is only a subsequence of it
    const WindowItem acronym = window("Quiet Zone", "Other", 2);
    const WindowItem exact = window("Qz", "Exact", 3);
    SearchMemory memory;
    memory.record("qz", remembered, now);

    const auto results = search("qz", {acronym, remembered, exact}, memory);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].item, remembered);  // tier 11 with the boost of 260
    EXPECT_EQ(results[0].matchKind, SearchMatchKind::subsequence);
    EXPECT_EQ(results[1].item, exact);       // tier 11, a lower score
    EXPECT_EQ(results[2].item, acronym);     // tier 9
    // Without the boost the remembered window would score below even the acronym match, so its
    // first place comes from the memory alone.
    EXPECT_LT(results[0].score - 260, results[2].score);
}

TEST_F(SearchEngineTests, PhoneticPrefixBeatsADirectContains) {
    // Stands in for a real transliterator: it knows one name and has no reading for anything else.
    // The update call below hands the index the texts before the search.
    SearchPhoneticIndex index([](std::string_view text) -> std::optional<std::string> {
        if (text == "微信") return "wēi xìn";
        return std::nullopt;
    });
    index.update({"微信", "Tweiss", "Webmail"});
    const WindowItem chinese = window("微信", "Tweiss", 1);    // direct: 'wei' inside 'Tweiss'
    const WindowItem webmail = window("Webmail", "wei", 2);    // direct prefix on the title
    const WindowItem acronym = window("West Eats Ink", "x", 3);  // direct acronym

    const auto results = search("wei", {acronym, chinese, webmail}, {}, std::nullopt, index);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].item, webmail);  // tier 11
    EXPECT_EQ(results[1].item, chinese);  // tier 10: the phonetic prefix, though its score is lower than the acronym's
    EXPECT_EQ(results[1].matchKind, SearchMatchKind::prefix);
    EXPECT_EQ(results[1].matchedText, "微信");
    // 58 for the application name plus 110 for a prefix, less 35 for being phonetic, is 133. The
    // direct match inside the title would give 73.5 + 40 = 113.5, so the phonetic one represents
    // this window. State and age add 37, for 170.
    EXPECT_EQ(results[1].score, 58 + 110 - 35 + 27 + 10.0);
    // The query covers the first syllable of the reading, so just the first of the two shown
    // characters is marked.
    EXPECT_EQ(results[1].highlights, (SearchMatchHighlights{{{0, 1}}, {}}));
    EXPECT_EQ(results[2].item, acronym);  // tier 9
}

// All four windows have equal bonuses, so the order rests entirely on the tie-breaks. Title A
// comes first because case is ignored when application names are compared.
TEST_F(SearchEngineTests, TiesSortByNamesThenTheWindowTieBreak) {
    const WindowItem lowerMail = window("mail", "B", 1);
    const WindowItem upperMail = window("Mail", "A", 2);
    const WindowItem mailB1 = window("Mail", "B", 3);
    const WindowItem mailB2 = window("Mail", "B", 4);
    const auto results = search("zzz", {});
    EXPECT_TRUE(results.empty());
    const auto empty = search("", {mailB2, lowerMail, mailB1, upperMail});
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0].item, upperMail);
    // 'mail' and 'Mail' compare equal, then the titles, then the windows' own order.
    EXPECT_EQ(empty[1].item.title, "B");
    EXPECT_EQ(empty[2].item.title, "B");
    EXPECT_EQ(empty[3].item.title, "B");
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 1; i < 4; ++i) numbers.push_back(*empty[i].item.identity.windowNumber);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 3, 4}));  // the tie-break orders by window number here
    // Whatever the input order, the same order comes out.
    EXPECT_EQ(search("", {upperMail, mailB1, lowerMail, mailB2}), empty);
}

TEST_F(SearchEngineTests, JoinedFieldHighlightsAreSplitAtTheJoiningSpace) {
    const auto appFirst = search("safari apple", {window("Safari", "Apple")});
    ASSERT_EQ(appFirst.size(), 1u);
    EXPECT_EQ(appFirst[0].matchedField, SearchMatchedField::applicationAndTitle);
    // The joined text is 'Safari Apple'. Its space at offset 6 belongs to neither field, and title
    // offsets restart at 0 after it.
    EXPECT_EQ(appFirst[0].highlights, (SearchMatchHighlights{{{0, 6}}, {{0, 5}}}));

    const auto titleFirst = search("apple saf", {window("Safari", "Apple")});
    EXPECT_EQ(titleFirst[0].matchedText, "Apple Safari");
    // Here the title leads. The first nine characters of 'Apple Safari' match, which leaves 'Saf'
    // for the application once the title and the space are taken off.
    EXPECT_EQ(titleFirst[0].highlights, (SearchMatchHighlights{{{0, 3}}, {{0, 5}}}));

    const auto compact = search("vscnotes", {window("Visual Studio Code", "notes.txt")});
    EXPECT_EQ(compact[0].matchedText, "Visual Studio Code notes.txt");
    EXPECT_EQ(compact[0].score, 158 + 27 + 10.0);
}

TEST_F(SearchEngineTests, ResultsRoundTripAsJson) {
    const auto results = search("saf", {window("Safari", "Apple")});
    const Json json = encodeJson(results[0]);
    EXPECT_EQ(json["matchKind"], "prefix");
    EXPECT_EQ(json["matchedField"], "applicationName");
    EXPECT_EQ(decodeJson<SearchResult>(json), results[0]);
    const auto empty = search("", {window("Safari", "Apple")});
    // A missing value is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(encodeJson(empty[0]).contains("highlights"));
    Json broken = json;
    broken["matchKind"] = "Prefix";
    EXPECT_THROW(decodeJson<SearchResult>(broken), JsonDecodeError);
    // Starts again from the good JSON, so that the missing key is the only fault the decoder can
    // object to.
    broken = json;
    broken.erase("matchedText");
    EXPECT_THROW(decodeJson<SearchResult>(broken), JsonDecodeError);
}

}  // namespace
