#include <benchmark/benchmark.h>
#include <unicode/unistr.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "RealisticWindows.hpp"
#include "VindrelCore/Domain/Search/SearchEngine.hpp"

namespace {

using namespace vindrel;

using benchmarks::realisticWindows;
const Date now = benchmarks::realisticNow();

SearchPhoneticIndex indexFor(const std::vector<WindowItem>& items) { return benchmarks::phoneticIndexFor(items); }

const std::array<const char*, 5> queries = {"saf", "term", "notes", "vsc", "repo"};

// A keystroke in the switcher: the window list was prepared when it arrived, the query is ranked over it.
void BM_SearchEngineWarm(benchmark::State& state) {
    const auto items = realisticWindows(static_cast<int>(state.range(0)));
    const SearchCorpus corpus(items, indexFor(items));
    const SearchEngine engine;
    for (const char* query : queries) engine.search(query, corpus, {}, now, 1);
    std::size_t next = 0;
    for (auto _ : state) benchmark::DoNotOptimize(engine.search(queries[next++ % queries.size()], corpus, {}, now, 1));
}
BENCHMARK(BM_SearchEngineWarm)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// What a new window list costs while a panel that takes typing is shown, whether or not anyone types: preparing it
// for the keystrokes to come.
void BM_SearchCorpusPrepare(benchmark::State& state) {
    const auto items = realisticWindows(static_cast<int>(state.range(0)));
    const SearchPhoneticIndex index = indexFor(items);
    for (auto _ : state) benchmark::DoNotOptimize(SearchCorpus(items, index).textCount());
}
BENCHMARK(BM_SearchCorpusPrepare)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// A window list ranked once: preparing it is part of each search.
void BM_SearchEngineUnprepared(benchmark::State& state) {
    const auto items = realisticWindows(static_cast<int>(state.range(0)));
    const SearchPhoneticIndex index = indexFor(items);
    const SearchEngine engine;
    for (const char* query : queries) engine.search(query, items, {}, now, 1, index);
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.search(queries[next++ % queries.size()], items, {}, now, 1, index));
}
BENCHMARK(BM_SearchEngineUnprepared)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

icu::UnicodeString caseFolded(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.foldCase();
    return unicode;
}

// The floor the engine is held against: each keystroke case-folds every application name and title with ICU
// and looks for the folded query in them, over the same windows and queries.
void BM_SearchPlainScan(benchmark::State& state) {
    const auto items = realisticWindows(static_cast<int>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        const icu::UnicodeString query = caseFolded(queries[next++ % queries.size()]);
        std::vector<const WindowItem*> found;
        for (const WindowItem& item : items) {
            const bool inName = caseFolded(item.applicationName).indexOf(query) >= 0;
            const bool inTitle = caseFolded(item.title).indexOf(query) >= 0;
            if (inName || inTitle) found.push_back(&item);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchPlainScan)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SearchEngineColdCaches(benchmark::State& state) {
    const SearchEngine engine;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto items = realisticWindows(500, "r" + std::to_string(round++) + "x");
        const SearchPhoneticIndex index = indexFor(items);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.search("notes", items, {}, now, 1, index));
    }
}
BENCHMARK(BM_SearchEngineColdCaches)->Unit(benchmark::kMillisecond);

void BM_SearchEngineWithMemory(benchmark::State& state) {
    const auto items = realisticWindows(500);
    const SearchPhoneticIndex index = indexFor(items);
    SearchMemory memory;
    for (int i = 0; i < 500; ++i)
        memory.record(std::string(queries[static_cast<std::size_t>(i) % queries.size()]) + " " + std::to_string(i),
                      items[static_cast<std::size_t>(i * 7) % items.size()], now.addingTimeInterval(-i));
    const SearchEngine engine;
    for (const char* query : queries) engine.search(query, items, memory, now, 1, index);
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.search(queries[next++ % queries.size()], items, memory, now, 1, index));
}
BENCHMARK(BM_SearchEngineWithMemory)->Unit(benchmark::kMillisecond);

}  // namespace
