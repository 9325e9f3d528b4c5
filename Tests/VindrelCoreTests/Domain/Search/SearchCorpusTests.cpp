#include <gtest/gtest.h>

#include "Support/RandomSearchInputs.hpp"
#include "Support/PinnedLocale.hpp"
#include "VindrelCore/Domain/Search/SearchCorpus.hpp"
#include "VindrelCore/Domain/Search/SearchEngine.hpp"

using namespace vindrel;

namespace {

const Date now = Date::fromSecondsSince1970(1'800'000'000);

SearchPhoneticIndex indexOf(const std::vector<WindowItem>& items) {
    SearchPhoneticIndex index;
    index.update(test_support::RandomSearchInputs::shownTexts(items));
    return index;
}

class SearchCorpusTests : public ::testing::Test {
protected:
    test_support::PinnedLocale locale_;
};

// One window list prepared once and ranked for a whole typing session (letters, backspaces, pastes, clears,
// blank and Unicode queries) ranks exactly as a fresh search of each query; and what a query finds on texts
// that several windows share is what each window alone finds.
TEST_F(SearchCorpusTests, APreparedListRanksEveryQueryAsAFreshSearch) {
    const SearchEngine engine;
    std::size_t matched = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        test_support::RandomSearchInputs random(seed);
        const std::vector<WindowItem> items = random.windows(static_cast<int>(1 + seed % 40), now);
        const SearchMemory memory = random.memory(items, now);
        const SearchPhoneticIndex index = seed % 4 == 0 ? indexOf(items) : SearchPhoneticIndex();
        const std::optional<std::uint32_t> display = seed % 2 ? std::optional<std::uint32_t>(1) : std::nullopt;
        const SearchCorpus corpus(items, index);

        for (const std::string& query : random.typing(items, 30)) {
            SCOPED_TRACE(query);
            const auto prepared = engine.search(query, corpus, memory, now, display);
            ASSERT_EQ(prepared, engine.search(query, items, memory, now, display, index));
            matched += prepared.size();

            // Without memory a window's result does not depend on the others.
            const auto shared = engine.search(query, corpus, SearchMemory::empty(), now, display);
            for (const SearchResult& result : shared) {
                const auto alone = engine.search(query, {result.item}, SearchMemory::empty(), now, display, index);
                ASSERT_EQ(alone.size(), 1u);
                EXPECT_EQ(alone.front(), result);
            }
        }
    }
    EXPECT_GT(matched, 1000u) << "the random sessions find windows";
}

// Windows that share an application name or a title, with queries that reach the joined-text rules.
TEST_F(SearchCorpusTests, WindowsSharingTextsScoreAsEachAlone) {
    auto window = [](std::string application, std::string title, std::int64_t number) {
        WindowItem item;
        item.identity.bundleIdentifier = "app." + application;
        item.identity.windowNumber = number;
        item.applicationName = std::move(application);
        item.title = std::move(title);
        item.lastSeenAt = now;
        return item;
    };
    const std::vector<WindowItem> items = {
        window("Visual Studio Code", "notes.txt", 1), window("Visual Studio Code", "main.cpp", 2),
        window("Terminal", "notes.txt", 3),          window("Notes", "Visual Studio Code", 4),
        window("Notes", "Notes", 5),                  window("微信", "北京 天气", 6),
        window("微信", "Terminal", 7)};
    const SearchPhoneticIndex index = indexOf(items);
    const SearchCorpus corpus(items, index);
    for (const char* query : {"vscnotes", "notesvsc", "vsc notes", "notes vsc", "termnotes", "notester", "wei xin",
                              "weixin", "bei jing", "note", "vscode", "maincpp", "nots"}) {
        SCOPED_TRACE(query);
        const auto results = SearchEngine().search(query, corpus, SearchMemory::empty(), now, std::nullopt);
        for (const SearchResult& result : results) {
            const auto alone = SearchEngine().search(query, {result.item}, SearchMemory::empty(), now, std::nullopt, index);
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_EQ(alone.front(), result);
        }
    }
}

}  // namespace
