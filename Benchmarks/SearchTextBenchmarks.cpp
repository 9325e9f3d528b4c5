/*
 * Times the text work behind a search: folding and splitting titles, matching a query against a
 * title's words, and updating the phonetic index. Folding and indexing are each measured twice,
 * once with new text and once with text already seen, so the two figures show what repetition
 * saves. Input is built ahead of the timed loops.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"

namespace {

using vindrel::SearchTokenization;

// About sixty characters, as a document window's title reads.
std::string documentTitle(int number) {
    return "Quarterly report " + std::to_string(number) + " - Q3 planningNotes (draft) – Documents";
}

void BM_SearchFoldAndTokenizeUncachedTitle(benchmark::State& state) {
    std::vector<std::string> titles;
    // The numbers run from 100000 to 299999, so all titles have the same length, and one comes
    // round again only after 200000 iterations.
    for (int i = 0; i < 200000; ++i) titles.push_back(documentTitle(100000 + i));
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& title = titles[next++ % titles.size()];
        benchmark::DoNotOptimize(SearchTokenization::normalized(title));
        benchmark::DoNotOptimize(SearchTokenization::normalizedTokens(title));
    }
}
BENCHMARK(BM_SearchFoldAndTokenizeUncachedTitle);

void BM_SearchFoldAndTokenizeCachedTitle(benchmark::State& state) {
    const std::string title = documentTitle(42);
    // Called once untimed, so even the first iteration meets a title already seen.
    SearchTokenization::normalizedTokens(title);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchTokenization::normalized(title));
        benchmark::DoNotOptimize(SearchTokenization::normalizedTokens(title));
    }
}
BENCHMARK(BM_SearchFoldAndTokenizeCachedTitle);

// A title of words that share every prefix of the query but its last character.
void BM_SearchWordMatchRepeatedPrefixTitle(benchmark::State& state) {
    std::string title;
    for (int i = 0; i < 24; ++i) title += "aaaaaaaaaa ";
    const std::vector<std::string> words = SearchTokenization::normalizedTokens(title);
    // For 28 this is 27 times "a" and then "b", as long as two whole words and eight letters of a
    // third. No word holds a "b", so a match can fail as late as the last character.
    const std::string query = std::string(static_cast<std::size_t>(state.range(0)) - 1, 'a') + "b";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vindrel::SearchWordPrefixMatcher::match(query, words, 0));
        benchmark::DoNotOptimize(vindrel::SearchWordPrefixMatcher::compactPrefixScore(query, words));
    }
}
BENCHMARK(BM_SearchWordMatchRepeatedPrefixTitle)->Arg(28)->Arg(40)->Unit(benchmark::kMicrosecond);

// The running number keeps every title distinct, while the word pairs vary with its digits: 123
// gives "文档项目 - 聊天 123".
std::unordered_set<std::string> hanTitles() {
    const std::vector<std::string> words = {"微信", "聊天", "项目", "文档", "北京", "天气", "会议", "记录", "设计", "计划"};
    std::unordered_set<std::string> titles;
    for (int i = 0; titles.size() < 500; ++i)
        titles.insert(words[static_cast<std::size_t>(i) % words.size()] + words[static_cast<std::size_t>(i / 10) % words.size()] +
                      " - " + words[static_cast<std::size_t>(i / 100) % words.size()] + " " + std::to_string(i));
    return titles;
}

void BM_SearchPhoneticIndexUpdateNewTitles(benchmark::State& state) {
    const auto titles = hanTitles();
    for (auto _ : state) {
        // A new index each time, so every iteration starts without aliases from the one before.
        vindrel::SearchPhoneticIndex index;
        index.update(titles);
        benchmark::DoNotOptimize(index.aliases().size());
    }
}
BENCHMARK(BM_SearchPhoneticIndexUpdateNewTitles)->Unit(benchmark::kMillisecond);

void BM_SearchPhoneticIndexUpdateSameTitles(benchmark::State& state) {
    const auto titles = hanTitles();
    vindrel::SearchPhoneticIndex index;
    // Pays for the new titles before timing starts; the loop then repeats the update with the same
    // set.
    index.update(titles);
    for (auto _ : state) {
        index.update(titles);
        benchmark::DoNotOptimize(index.aliases().size());
    }
}
BENCHMARK(BM_SearchPhoneticIndexUpdateSameTitles)->Unit(benchmark::kMicrosecond);

}  // namespace
