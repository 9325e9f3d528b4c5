#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "X11/X11TestDisplay.hpp"

namespace vindrel::benchmarks {

// One display for the program, without a window manager (none is needed to grab, type and move the pointer),
// started on first use and stopped at exit.
const test_support::X11TestDisplayState& benchmarkDisplay();
// Skips the benchmark, saying why, when Xvfb could not start.
bool skipWithoutDisplay(benchmark::State& state);
// The median and the 90th percentile of the samples (seconds) as counters in milliseconds.
void report(benchmark::State& state, std::vector<double> samples);

}  // namespace vindrel::benchmarks
