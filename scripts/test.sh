#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${HX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DHX_WERROR=ON ${HX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${HX_CTEST_ARGS:-}
