#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Settings/RulesEngine.hpp"

namespace {

// 20 patterns, half of them globs, none matching, so every window is tested against all of them. Half
// the globs share their literal runs with some titles, so the character table runs for those.
std::vector<std::string> benchmarkPatterns() {
    std::vector<std::string> patterns;
    for (int i = 0; i < 10; ++i) patterns.push_back("Entwurf Nummer " + std::to_string(i) + " \u2014 vertraulich");
    for (int i = 0; i < 5; ++i) patterns.push_back("*Pr\u00fcfbericht " + std::to_string(i) + "?*Ablage*");
    for (int i = 0; i < 3; ++i) patterns.push_back("MENU*R\u00c9SUM?*" + std::to_string(i));
    for (int i = 0; i < 2; ++i) patterns.push_back("Fahrplan*?" + std::to_string(i));
    return patterns;
}

std::vector<std::string> benchmarkTitles() {
    const std::vector<std::string> stems = {
        "Caf\u00e9 menu \u2014 R\u00e9sum\u00e9 final", "\u6587\u4ef6 \u62a5\u544a \u2014 \u8349\u7a3f",
        "\uff21\uff22\uff23 Quarterly notes", "Stra\u00dfenbahn Fahrplan \U0001F1E9\U0001F1EA",
        "zsh \u2014 ~/projects/vindrel \u2014 80\u00d724", "\u0420\u0430\u0431\u043e\u0447\u0438\u0439 \u0441\u0442\u043e\u043b"};
    std::vector<std::string> titles;
    for (int i = 0; i < 500; ++i) titles.push_back(stems[static_cast<std::size_t>(i) % stems.size()] + " " + std::to_string(i));
    return titles;
}

std::vector<vindrel::WindowItem> benchmarkWindows() {
    std::vector<vindrel::WindowItem> windows;
    std::int32_t pid = 100;
    for (const auto& title : benchmarkTitles()) {
        vindrel::WindowItem item;
        item.identity.bundleIdentifier = "org.example.app" + std::to_string(pid % 17);
        item.identity.processIdentifier = pid++;
        item.identity.windowNumber = pid * 3;
        item.identity.fallbackTitle = title;
        item.applicationName = "Example";
        item.title = title;
        item.spaceIDs = {1, 2};
        windows.push_back(std::move(item));
    }
    return windows;
}

// The switcher and the sidebar filter every snapshot: 500 windows against 20 patterns, half of them globs.
void BM_RulesEngineFilter500WindowsWith20Patterns(benchmark::State& state) {
    vindrel::AppSettings settings;
    settings.ignoredWindowTitlePatterns = benchmarkPatterns();
    settings.ignoredBundleIdentifiers = {"org.example.ignored", "com.example.other"};
    const auto windows = benchmarkWindows();
    for (auto _ : state) {
        auto kept = vindrel::RulesEngine::filter(windows, settings, {1}, {"Settings"});
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_RulesEngineFilter500WindowsWith20Patterns)->Unit(benchmark::kMicrosecond);

}  // namespace
