#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "RealisticWindows.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelCore/Domain/Search/SearchEngine.hpp"

namespace {

using namespace vindrel;

constexpr int windowCount = 1000;
const std::array<const char*, 5> queries = {"saf", "term", "notes", "slac", "repo"};

// A model over the realistic registry windows with a warm phonetic index, as the switcher holds it.
struct SwitcherFixture {
    SwitcherFixture() {
        const auto registry = benchmarks::realisticRegistryWindows(windowCount);
        SearchWindowDataInput input;
        input.settings = AppSettings::defaults();
        input.snapshot.generatedAt = benchmarks::realisticNow();
        input.snapshot.accessibilityTrusted = true;
        input.snapshot.windowEngineStatus = WindowEngineStatus::ready();
        input.snapshot.applications = registry.applications;
        input.snapshot.windows = registry.windows;
        model.apply(input);
        model.setPhoneticIndex(benchmarks::phoneticIndexFor(registry.windows));
        current = registry.windows[17].identity;
        for (const char* query : queries) search(query);
    }
    void search(const char* query) {
        model.updateResults(query, WindowSwitcherMode::search(), std::nullopt, current, 1);
    }
    void recent() {
        const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
        model.updateResults("", WindowSwitcherMode::recentHold(scope), scope, current, 1);
    }
    WindowSwitcherResultsModel model;
    std::optional<WindowIdentity> current;
};

// The whole keystroke: the model's own passes plus the search engine's ranking.
void BM_SwitcherUpdateResultsSearch(benchmark::State& state) {
    SwitcherFixture fixture;
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.search(queries[next++ % queries.size()]);
        benchmark::DoNotOptimize(fixture.model.results().data());
    }
}
BENCHMARK(BM_SwitcherUpdateResultsSearch)->Unit(benchmark::kMillisecond);

// The search engine alone over the same windows: subtracted from the figure above, the model's own work.
void BM_SwitcherSearchEngineShare(benchmark::State& state) {
    SwitcherFixture fixture;
    const std::vector<WindowItem> items = fixture.model.items(std::nullopt);
    const SearchEngine engine;
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.search(queries[next++ % queries.size()], items, fixture.model.searchMemory(),
                                               fixture.model.snapshot().generatedAt, 1, fixture.model.phoneticIndex()));
}
BENCHMARK(BM_SwitcherSearchEngineShare)->Unit(benchmark::kMillisecond);

// The model's own work before ranking: the presented windows of the snapshot, as handed to the engine.
void BM_SwitcherSearchInputs(benchmark::State& state) {
    SwitcherFixture fixture;
    for (auto _ : state) benchmark::DoNotOptimize(fixture.model.items(std::nullopt).data());
}
BENCHMARK(BM_SwitcherSearchInputs)->Unit(benchmark::kMillisecond);

// The recency path outside a session: the live window set sorted by focus.
void BM_SwitcherUpdateResultsRecency(benchmark::State& state) {
    SwitcherFixture fixture;
    for (auto _ : state) {
        fixture.recent();
        benchmark::DoNotOptimize(fixture.model.results().data());
    }
}
BENCHMARK(BM_SwitcherUpdateResultsRecency)->Unit(benchmark::kMillisecond);

// The recency path inside a frozen session: the walk of the frozen order.
void BM_SwitcherUpdateResultsFrozenRecency(benchmark::State& state) {
    SwitcherFixture fixture;
    fixture.model.beginSession();
    fixture.recent();
    for (auto _ : state) {
        fixture.recent();
        benchmark::DoNotOptimize(fixture.model.results().data());
    }
}
BENCHMARK(BM_SwitcherUpdateResultsFrozenRecency)->Unit(benchmark::kMillisecond);

// Opening a session: the first update freezes the order and lists it.
void BM_SwitcherOpenFrozenSession(benchmark::State& state) {
    SwitcherFixture fixture;
    for (auto _ : state) {
        fixture.model.beginSession();
        fixture.recent();
        benchmark::DoNotOptimize(fixture.model.results().data());
    }
}
BENCHMARK(BM_SwitcherOpenFrozenSession)->Unit(benchmark::kMillisecond);

}  // namespace
