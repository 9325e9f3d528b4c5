#!/usr/bin/env bash
# Measures the switcher end to end, outside the test run: builds the optimised program and the measurement
# command, then, for each window count, starts a private display (Xvfb and openbox), that many test windows and
# Vindrel, and drives it through XTest round after round. Prints the median and 90th percentile of each figure
# in milliseconds and keeps the table in build/EndToEnd/measurements.md. Arguments go to the command, e.g.
#   scripts/measure-end-to-end.sh --windows 30,300 --rounds 40
# With --peers, openbox's own Alt-Tab is measured on the same display and windows too, and rofi's window list
# beside the search panel; rofi is installed for that when missing (it is for measuring only: CI does without it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-dependencies.sh
for argument in "$@"; do
  if [ "$argument" = --peers ] && ! command -v rofi >/dev/null; then
    # The command says so and skips rofi's rows when this fails.
    bash scripts/install-dependencies.sh rofi >/dev/null || true
  fi
done
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The tree and flags of scripts/test.sh's optimised build: the program measured is the one users run.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
cmake --build build -j "$(nproc)" --target vindrel vindrel-end-to-end-measure
mkdir -p build/EndToEnd
exec ./build/Tests/vindrel-end-to-end-measure --report build/EndToEnd/measurements.md "$@"
