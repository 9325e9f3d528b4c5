#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Search/SearchEngine.hpp"

namespace {

using namespace vindrel;

const Date now = Date::fromSecondsSince1970(1'800'000'000);

// A desktop's worth of windows: browsers, editors, terminals, chat and documents, a few with Han titles.
std::vector<WindowItem> realisticWindows(int count, const std::string& salt = "") {
    static const std::array<std::pair<const char*, const char*>, 12> applications = {{
        {"Firefox", "org.mozilla.firefox"},
        {"Visual Studio Code", "com.visualstudio.code"},
        {"Terminal", "org.gnome.Terminal"},
        {"Slack", "com.slack.Slack"},
        {"Thunderbird", "org.mozilla.Thunderbird"},
        {"LibreOffice Writer", "org.libreoffice.Writer"},
        {"Files", "org.gnome.Nautilus"},
        {"微信", "com.tencent.WeChat"},
        {"Spotify", "com.spotify.Client"},
        {"GIMP", "org.gimp.GIMP"},
        {"Notes", "org.example.Notes"},
        {"Safari", "com.apple.Safari"},
    }};
    static const std::array<const char*, 10> subjects = {
        "Quarterly report", "main.cpp — vindrel", "Inbox (42) – Mail", "Release planning notes",
        "北京 天气预报", "Pull request #812: search ranking", "Design review – Q3", "~/src/vindrel",
        "Weekly sync agenda", "Budget 2026.xlsx"};
    std::vector<WindowItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& [name, bundle] = applications[static_cast<std::size_t>(i) % applications.size()];
        WindowItem item;
        item.identity.bundleIdentifier = bundle;
        item.identity.processIdentifier = 1000 + i % 40;
        item.identity.windowNumber = 0x400000 + i;
        item.applicationName = name;
        item.title = std::string(subjects[static_cast<std::size_t>(i / 3) % subjects.size()]) + " " + salt +
                     std::to_string(i / 30);
        item.isOnCurrentSpace = i % 4 != 0;
        item.isMinimized = i % 9 == 0;
        item.lastSeenAt = now.addingTimeInterval(-(i % 700));
        if (i % 5 == 0) item.lastFocusedAt = now.addingTimeInterval(-60.0 * i);
        items.push_back(std::move(item));
    }
    return items;
}

SearchPhoneticIndex indexFor(const std::vector<WindowItem>& items) {
    std::unordered_set<std::string> texts;
    for (const WindowItem& item : items) {
        texts.insert(item.applicationName);
        texts.insert(item.title);
    }
    SearchPhoneticIndex index;
    index.update(texts);
    return index;
}

const std::array<const char*, 5> queries = {"saf", "term", "notes", "vsc", "repo"};

void BM_SearchEngineWarm(benchmark::State& state) {
    const auto items = realisticWindows(static_cast<int>(state.range(0)));
    const SearchPhoneticIndex index = indexFor(items);
    const SearchEngine engine;
    for (const char* query : queries) engine.search(query, items, {}, now, 1, index);
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.search(queries[next++ % queries.size()], items, {}, now, 1, index));
}
BENCHMARK(BM_SearchEngineWarm)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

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
