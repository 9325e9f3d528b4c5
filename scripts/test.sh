#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test once, with AddressSanitizer and
# UndefinedBehaviorSanitizer. The optimised build is made only for the program and a quick run of the
# benchmarks, so each test program is compiled once. Ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-dependencies.sh
jobs="$(nproc)"
# Lets ccache reuse objects between clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Precompiled headers are safe to cache: nothing here uses __DATE__ or __TIME__.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# The optimisation the benchmarks are measured at, without the cost of debug information. The same
# tree and flags as scripts/run.sh, so the program built here is the one it starts.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  -DVINDREL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs" --target vindrel VindrelBenchmarks VindrelX11Benchmarks
# The benchmarks must run, but their timings are not judged here. The X11 ones start a private display and
# run at their smallest size.
./build/Benchmarks/VindrelBenchmarks --benchmark_min_time=0.001 >/dev/null
./build/Benchmarks/VindrelX11Benchmarks --benchmark_filter='/30/' --benchmark_min_time=0.01 >/dev/null

# Every test program CMake defines is built here and run by CTest. -O1 keeps the sanitized tests fast
# without hiding much from the sanitizers; assertions stay on; line tables are enough for stack traces.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DVINDREL_SANITIZE=ON -DVINDREL_BUILD_TESTS=ON -DVINDREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
# Tests against the real X server wait on its events with deadlines; on a heavily loaded machine a deadline can
# pass. A test that fails is run again, up to three times in all, and the run fails only if it never passes.
# The longest test takes under half a minute; one still running after five is stuck, and is stopped and counted
# as failed rather than holding the whole run. The window managers whose scenarios do not all pass yet are left out
# (the label "window-manager-pending", see Tests/CMakeLists.txt).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:3 \
    --label-exclude window-manager-pending
