#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   scripts/test.sh [PRESET]    a preset of CMakePresets.json: default (the
#                               default), asan-ubsan, tsan
# The older form stays: HX_BUILD (build directory), HX_CMAKE_ARGS (extra
# configure arguments) and HX_CTEST_ARGS (extra ctest arguments) build and
# test outside the presets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${HX_JOBS:-$(nproc)}
if [ -n "${HX_BUILD:-}${HX_CMAKE_ARGS:-}${HX_CTEST_ARGS:-}" ]; then
  build=${HX_BUILD:-build}
  cmake -S . -B "$build" -G Ninja -DHX_WERROR=ON ${HX_CMAKE_ARGS:-} >/dev/null
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" ${HX_CTEST_ARGS:-}
else
  preset=${1:-default}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
fi
