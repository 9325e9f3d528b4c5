#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Settings/IgnoredTitlePatterns.hpp"

namespace {

// 20 patterns, half of them globs, none matching, so every window is tested against all of them.
std::vector<std::string> benchmarkPatterns() {
    std::vector<std::string> patterns;
    for (int i = 0; i < 10; ++i) patterns.push_back("Entwurf Nummer " + std::to_string(i) + " \u2014 vertraulich");
    for (int i = 0; i < 10; ++i) patterns.push_back("*Pr\u00fcfbericht " + std::to_string(i) + "?*Ablage*");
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

void BM_IgnoredTitlePatternsOver500Titles(benchmark::State& state) {
    const auto patterns = benchmarkPatterns();
    const auto titles = benchmarkTitles();
    for (auto _ : state) {
        const vindrel::IgnoredTitlePatterns rules(patterns);
        std::size_t kept = 0;
        for (const auto& title : titles) kept += rules.matches(title) ? 0 : 1;
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_IgnoredTitlePatternsOver500Titles)->Unit(benchmark::kMicrosecond);

}  // namespace
