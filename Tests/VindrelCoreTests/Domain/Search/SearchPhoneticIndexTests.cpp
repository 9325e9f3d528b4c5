/*
 * Checks how Han text gets a Latin alias for searching and how a match on that alias is carried
 * back to the shown text. Mapping yields the alias together with one source range per alias unit,
 * and the index keeps aliases for the texts given to its last update and uses them to compute
 * highlights. Most tests inject fixed readings with a call counter, which makes both the results
 * and the amount of recomputation checkable. The last one runs with the default transliteration.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"

using namespace vindrel;

namespace {

using Ranges = std::vector<TextRange>;

// Fixed readings, so that the tests do not depend on the transliteration tables; counts every call.
struct CountingTransform {
    // Held through a shared pointer so that copies of this functor add to the same counter, and so
    // that the const call operator can still change it.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> operator()(std::string_view text) const {
        ++*calls;
        // The transparent comparator lets find take the string view without building a string
        // first.
        static const std::map<std::string, std::string, std::less<>> readings = {
            {"微信", "wēi xìn"}, {"微", "wēi"}, {"信", "xìn"}, {"北京", "běi jīng"}, {"北", "běi"}, {"京", "jīng"},
            {"天气", "tiānqì"}, {"天", "tiān"}, {"气", "qì"},
        };
        // Whole runs and single characters are both looked up here. A text outside the table has
        // no reading, which forces the fallbacks under test.
        if (const auto found = readings.find(text); found != readings.end()) return found->second;
        return std::nullopt;
    }
};

class SearchPhoneticIndexTests : public ::testing::Test {
protected:
    test_support::PinnedLocale locale_;
    CountingTransform transform_;
};

TEST_F(SearchPhoneticIndexTests, BuildsAliasesWithSpacesAroundHanRuns) {
    struct Case {
        std::string source;
        std::string alias;
    };
    // A space is set between a Han run and adjoining letters or digits, but not before
    // punctuation: "微信2024" becomes "wei xin 2024", "微信-Chat" keeps its bare hyphen. An existing
    // space is not doubled.
    const std::vector<Case> cases = {
        {"北京", "bei jing"},          {"微信Chat", "wei xin chat"},   {"Chat微信", "chat wei xin"},
        {"北京 Hotel", "bei jing hotel"}, {"微信 Chat", "wei xin chat"}, {"微信-Chat", "wei xin-chat"},
        {"微信2024", "wei xin 2024"},  {"微信!", "wei xin!"},
        // The run's reading does not split into one syllable per character: each is read alone.
        {"天气", "tian qi"},
        // No reading at all: the characters stay.
        {"龍", "龍"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPhoneticIndex::map(c.source, transform_).text, c.alias) << c.source;

    const SearchMappedText beijing = SearchPhoneticIndex::map("北京", transform_);
    // The three letters of "bei" point to character 0 and the four of "jing" to character 1. The
    // inserted space has no source of its own, so it gets an empty range at offset 1.
    EXPECT_EQ(beijing.sources, (Ranges{{0, 1}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
    const SearchMappedText chat = SearchPhoneticIndex::map("微信Chat", transform_);
    // "wei xin chat" has 3 + 1 + 3 + 1 + 4 = 12 units; unit 7 is the inserted space before "chat"
    // and unit 8 comes from the "C" at offset 2.
    EXPECT_EQ(chat.sources.size(), 12u);
    EXPECT_EQ(chat.sources[7], (TextRange{2, 0}));
    EXPECT_EQ(chat.sources[8], (TextRange{2, 1}));
}

TEST_F(SearchPhoneticIndexTests, IndexesOnlyHanTextsAndNeverRecomputesKeptOnes) {
    SearchPhoneticIndex index(transform_);
    index.update({"微信", "北京 Hotel", "Safari", "ひらがな", "\U00020000"});
    // The third alias belongs to U+20000, a Han character outside the basic plane. It is indexed
    // even though the table has no reading for it; kana and Latin texts are not.
    EXPECT_EQ(index.aliases().size(), 3u);
    EXPECT_EQ(index.aliases().at("微信"), "wei xin");
    EXPECT_FALSE(index.aliases().contains("ひらがな"));
    EXPECT_TRUE(index.aliases().contains("\U00020000"));
    EXPECT_FALSE(index.aliases().contains("Safari"));
    const int afterFirst = transform_.calls->load();

    index.update({"微信", "北京 Hotel", "Safari", "ひらがな", "\U00020000"});
    EXPECT_EQ(transform_.calls->load(), afterFirst);

    index.update({"微信", "天气"});
    // An update replaces the set of texts: "北京 Hotel" is no longer listed and loses its alias.
    EXPECT_EQ(index.aliases().size(), 2u);
    EXPECT_EQ(index.aliases().at("天气"), "tian qi");
    EXPECT_EQ(transform_.calls->load(), afterFirst + 3);  // the run, then each of its two characters

    index.update({"Safari"});
    EXPECT_TRUE(index.aliases().empty());
    EXPECT_TRUE(index.highlights("微信", "wei", SearchMatchKind::prefix).empty());
}

TEST_F(SearchPhoneticIndexTests, MapsAliasMatchesBackOntoTheShownTexts) {
    SearchPhoneticIndex index(transform_);
    index.update({"微信", "北京 Hotel"});
    EXPECT_EQ(index.highlights("微信", "wei", SearchMatchKind::prefix), (Ranges{{0, 1}}));
    EXPECT_EQ(index.highlights("微信", "wei xin", SearchMatchKind::exact), (Ranges{{0, 2}}));
    // The initials of "bei" and "jing" match, and both characters are highlighted whole.
    EXPECT_EQ(index.highlights("北京 Hotel", "bj", SearchMatchKind::acronym), (Ranges{{0, 2}}));
    // A single text without an alias yields no ranges here, whereas the joined form below also
    // matches texts that have none.
    EXPECT_EQ(index.highlights("Safari", "saf", SearchMatchKind::prefix), Ranges{});

    // Joined texts: the second text's ranges are shifted past the first and the joining unit.
    EXPECT_EQ(index.highlights("微信", "Notes", "xin notes", SearchMatchKind::contains), (Ranges{{1, 1}, {3, 5}}));
    EXPECT_EQ(index.highlights("Mail", "Notes", "mail no", SearchMatchKind::prefix), (Ranges{{0, 4}, {5, 2}}));
    EXPECT_EQ(index.highlights("Notes", "微信", "notes wei", SearchMatchKind::prefix), (Ranges{{0, 5}, {6, 1}}));
}

TEST_F(SearchPhoneticIndexTests, LongHanTitlesAreMappedInOnePass) {
    // The run of 20000 characters is not in the readings table, so the transform returns nothing
    // for it as a whole.
    std::string title;
    for (int i = 0; i < 10000; ++i) title += "微信";
    title += "\xFF";
    const SearchMappedText alias = SearchPhoneticIndex::map(title, transform_);
    // Each character read alone and set apart by a space; the broken byte stays as a replacement character.
    EXPECT_EQ(alias.text.size(), 20000u * 3 + 19999 + 3);
    // The broken byte counts as one source unit, so offsets after it would stay aligned.
    EXPECT_EQ(alias.sources.back(), (TextRange{20000, 1}));
}

TEST_F(SearchPhoneticIndexTests, UsesTheHanLatinTransliterationByDefault) {
    // No transform is passed, so this result rests on the real transliteration data, not on the
    // table above.
    SearchPhoneticIndex index;
    index.update({"北京", "微信Chat"});
    EXPECT_EQ(index.aliases().at("北京"), "bei jing");
    EXPECT_EQ(index.aliases().at("微信Chat"), "wei xin chat");
}

}  // namespace
