/*
 * Times the Qt side of the switcher's list: refreshing table rows, measuring the shared
 * application column and preloading application icons. For the row benchmarks a fixture joins a
 * results model, an adapter and a shown table; new window data goes into the model first and
 * reaches the cells only through the adapter's next updateRows. The column and icon benchmarks
 * need no table and call their targets directly. Cold variants bring fresh names or a fresh
 * provider to each iteration, while warm ones do the same work once before the loop so that the
 * timed calls repeat it.
 */
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkApplication.hpp"
#include "RealisticWindows.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"

namespace {

using namespace vindrel;
using benchmarks::ensureQtApplication;

constexpr int windowCount = 1000;
constexpr int visibleRows = 20;

// Icons by process, as a window manager states them: 48 pixels square.
class PixelIconSource final : public ApplicationIconSource {
public:
    std::optional<ApplicationIconPixels> runningApplicationIcon(std::int32_t processIdentifier,
                                                                std::optional<std::int64_t>, std::int32_t) override {
        // The low eight bits of the process identifier become bits 8 to 15 of every pixel, under a
        // top byte of 0xFF. Process 1000 is 0x3E8, which leaves 0xE8 and gives 0xFF00E800.
        // Identifiers 256 apart would share a picture, but the 200 consecutive ones used below all
        // differ.
        const auto shade = static_cast<std::uint32_t>(processIdentifier) & 0xFFU;
        return ApplicationIconPixels{48, 48, std::vector<std::uint32_t>(48 * 48, 0xFF000000U | (shade << 8))};
    }
    // Nothing is found by bundle identifier, so pixels can come only from the running process.
    std::optional<ApplicationIconLocation> installedApplicationIcon(const std::string&) override { return std::nullopt; }
};

// A shown table 20 rows high over 1,000 recent windows, its visible cells loaded.
struct TableFixture {
    explicit TableFixture(const benchmarks::RegistryWindows& registry)
        : adapter(results, std::make_shared<PixelIconSource>()) {
        ensureQtApplication();
        adapter.attach(table);
        table.resize(560, visibleRows * WindowSwitcherTableAdapter::rowHeight);
        table.show();
        show(registry);
        adapter.updateApplicationColumn();
        adapter.updateRows(table);
        // Rendering into a pixmap makes Qt settle the pending layout, and the second updateRows
        // then works with the geometry that results.
        table.grab();
        adapter.updateRows(table);
    }
    // Changes the model only. The cells keep their old content until updateRows runs, which lets a
    // benchmark leave this step out of its timing.
    void show(const benchmarks::RegistryWindows& registry) {
        results.apply(benchmarks::switcherInputFor(registry));
        const auto scope = RecentPanelScope::allWindows(std::nullopt);
        results.updateResults("", WindowSwitcherMode::recent(scope), scope, std::nullopt, std::nullopt);
    }
    // Must stay declared before the adapter: members are initialised in declaration order, and the
    // adapter's constructor receives this model.
    WindowSwitcherResultsModel results;
    WindowSwitcherTableAdapter adapter;
    WindowResultTableView table;
};

// A keystroke that leaves the visible rows as they were: every loaded cell compares equal and does nothing.
void BM_SwitcherTableUpdateVisibleRowsUnchanged(benchmark::State& state) {
    TableFixture fixture(benchmarks::realisticRegistryWindows(windowCount));
    for (auto _ : state) {
        fixture.adapter.updateRows(fixture.table);
        benchmark::DoNotOptimize(fixture.adapter.lastUpdate());
    }
    // Describes the last iteration alone, not a sum over the run.
    state.counters["skippedRows"] = fixture.adapter.lastUpdate().skippedRowCount;
}
BENCHMARK(BM_SwitcherTableUpdateVisibleRowsUnchanged)->Unit(benchmark::kMicrosecond);

// Every visible row shows new content (the window list alternates between two sets of titles); only the
// table's part is timed.
void BM_SwitcherTableUpdateAllVisibleRowsChanged(benchmark::State& state) {
    const auto plain = benchmarks::realisticRegistryWindows(windowCount);
    auto renamed = plain;
    for (WindowItem& window : renamed.windows) window.title += " (edited)";
    TableFixture fixture(plain);
    // The fixture starts on the plain titles, so the first iteration must bring the renamed ones;
    // the order is then renamed, plain, renamed. Starting with plain would give the first update
    // nothing to change.
    bool useRenamed = true;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.show(useRenamed ? renamed : plain);
        useRenamed = !useRenamed;
        state.ResumeTiming();
        fixture.adapter.updateRows(fixture.table);
        benchmark::DoNotOptimize(fixture.adapter.lastUpdate());
    }
    state.counters["configuredRows"] = fixture.adapter.lastUpdate().configuredRowCount;
}
BENCHMARK(BM_SwitcherTableUpdateAllVisibleRowsChanged)->Unit(benchmark::kMicrosecond);

// The shared application column over 1,000 distinct names: cold, names never measured before (each
// iteration brings new ones); warm, the same names again, as every later change of the window list does.
void BM_SwitcherApplicationColumnThousandNamesCold(benchmark::State& state) {
    ensureQtApplication();
    // Static because the library may call this function several times while it settles on an
    // iteration count. A local counter would restart at "r1" and bring back names that an earlier
    // call had already measured.
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names;
        for (const WindowItem& window : benchmarks::realisticWindows(windowCount, "r" + std::to_string(++round))) {
            names.push_back(window.title);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(RecentWindowCellView::applicationColumnWidth(names));
    }
}
BENCHMARK(BM_SwitcherApplicationColumnThousandNamesCold)->Unit(benchmark::kMillisecond);

void BM_SwitcherApplicationColumnThousandNamesWarm(benchmark::State& state) {
    ensureQtApplication();
    std::vector<std::string> names;
    // Multiplying by 7919 keeps the names distinct and varies their length; the largest value, 999
    // * 7919 = 7911081, still fits an int.
    for (int index = 0; index < windowCount; ++index) names.push_back("Application " + std::to_string(index * 7919));
    RecentWindowCellView::applicationColumnWidth(names);
    for (auto _ : state) benchmark::DoNotOptimize(RecentWindowCellView::applicationColumnWidth(names));
}
BENCHMARK(BM_SwitcherApplicationColumnThousandNamesWarm)->Unit(benchmark::kMicrosecond);

// Gives each item its own bundle identifier, process and window number, so no two share an
// application: index 5 becomes "org.example.app5", process 1005, window 0x400005.
std::vector<WindowItem> applicationsWindows(int applications) {
    std::vector<WindowItem> items;
    for (int index = 0; index < applications; ++index) {
        WindowItem item;
        item.identity.bundleIdentifier = "org.example.app" + std::to_string(index);
        item.identity.processIdentifier = 1000 + index;
        item.identity.windowNumber = 0x400000 + index;
        item.applicationName = "App " + std::to_string(index);
        items.push_back(std::move(item));
    }
    return items;
}

// Icons of 200 applications: cold, each read, scaled and cached; warm, every key already cached.
void BM_SwitcherIconsPreloadCold(benchmark::State& state) {
    ensureQtApplication();
    const auto items = applicationsWindows(200);
    const auto source = std::make_shared<PixelIconSource>();
    for (auto _ : state) {
        // A new provider per iteration starts without cached icons, so its construction and
        // destruction count towards the time. The source can be shared because it keeps no state.
        WindowSwitcherIconProvider provider(source);
        provider.preload(items);
        benchmark::DoNotOptimize(provider.cachedIconCount());
    }
}
BENCHMARK(BM_SwitcherIconsPreloadCold)->Unit(benchmark::kMillisecond);

void BM_SwitcherIconsPreloadWarm(benchmark::State& state) {
    ensureQtApplication();
    const auto items = applicationsWindows(200);
    WindowSwitcherIconProvider provider(std::make_shared<PixelIconSource>());
    provider.preload(items);
    for (auto _ : state) {
        provider.preload(items);
        benchmark::DoNotOptimize(provider.cachedIconCount());
    }
}
BENCHMARK(BM_SwitcherIconsPreloadWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
