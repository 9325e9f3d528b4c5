/*
 * Times counting the graphemes of one fixed title that mixes ASCII, multi-byte dashes and a flag.
 */
#include <benchmark/benchmark.h>

#include "VindrelCore/Support/Text.hpp"

namespace {

void BM_GraphemeCountOfTitle(benchmark::State& state) {
    const std::string title = "Quarterly report — Q3 2026 (draft) 🇫🇷 – Documents";
    for (auto _ : state) benchmark::DoNotOptimize(vindrel::text::graphemeCount(title));
}
BENCHMARK(BM_GraphemeCountOfTitle);

}  // namespace
