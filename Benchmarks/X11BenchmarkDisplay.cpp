/*
 * Gives the benchmarks one shared X display and turns their timing samples into counters.
 */
#include "X11BenchmarkDisplay.hpp"

#include <algorithm>

namespace vindrel::benchmarks {

using test_support::X11TestDisplay;
using test_support::X11TestDisplayState;

const X11TestDisplayState& benchmarkDisplay() {
    static const X11TestDisplayState state = [] {
        X11TestDisplay::Options options;
        options.withWindowManager = false;
        return X11TestDisplay::start(options);
    }();
    // Statics are destroyed in reverse order of construction, so this one, built after state,
    // stops the display while state still exists.
    static const struct Stopper {
        ~Stopper() { X11TestDisplay::stop(state); }
    } stopper;
    return state;
}

void report(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    // The cast rounds the index down: with 300 samples, 0.5 * 299 = 149.5 reads samples[149] and
    // 0.9 * 299 = 269.1 reads samples[269].
    auto at = [&](double fraction) { return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))]; };
    state.counters["median_ms"] = at(0.5) * 1000;
    state.counters["p90_ms"] = at(0.9) * 1000;
}

bool skipWithoutDisplay(benchmark::State& state) {
    if (benchmarkDisplay().isAvailable()) return false;
    state.SkipWithError(X11TestDisplay::skipMessage(benchmarkDisplay().unavailableReason).c_str());
    return true;
}

}  // namespace vindrel::benchmarks
