#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vindrel with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
cmake --build build -j "$(nproc)" --target vindrel
exec ./build/Sources/VindrelApp/vindrel "$@"
