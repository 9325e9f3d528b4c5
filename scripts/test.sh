#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in an optimised build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer. Ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-dependencies.sh
jobs="$(nproc)"
# Lets ccache reuse objects between clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Precompiled headers are safe to cache: nothing here uses __DATE__ or __TIME__.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# The optimisation the benchmarks are measured at, without the cost of debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
cmake --build build -j "$jobs"
# The benchmarks must run, but their timings are not judged here.
./build/Benchmarks/VindrelBenchmarks --benchmark_min_time=0.001 >/dev/null
ctest --test-dir build --output-on-failure -j "$jobs"

# Line tables are enough for sanitizer stack traces and much cheaper to build than full debug information.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DVINDREL_SANITIZE=ON -DVINDREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
