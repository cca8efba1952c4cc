#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them, each from its committed seed
# corpus, within one total time budget of SECONDS shared over all targets
# (run as many at once as there are cores for), so that more targets make
# each one shorter, not the whole run longer. Fails on a crash, a hang, a
# leak or a sanitizer report; the input that caused it is kept and named.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default 720 seconds in all, every target
set -euo pipefail
cd "$(dirname "$0")/.."
budget=${1:-720}
shift || true
scripts/deps.sh
jobs=${HX_JOBS:-$(nproc)}

# The preset "fuzz" of CMakePresets.json: clang, with the sanitizers in the
# compiler flags rather than HX_SANITIZE, whose extra options are the ones
# g++ needs. HX_FUZZ_BUILD puts the same build elsewhere.
if [ -n "${HX_FUZZ_BUILD:-}" ]; then
  build=$HX_FUZZ_BUILD
  cmake --preset fuzz -B "$build" >/dev/null
else
  build=build-fuzz
  cmake --preset fuzz >/dev/null
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Several targets at once where there are cores for them, never more than
# four: each is single-threaded.
parallel=$(( jobs / 2 ))
[ "$parallel" -lt 1 ] && parallel=1
[ "$parallel" -gt 4 ] && parallel=4
# The budget in turns of $parallel targets; at least a few seconds each,
# so that every target gets past its seeds.
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
seconds=$(( budget / rounds ))
[ "$seconds" -lt 5 ] && seconds=5
echo "fuzzing ${#targets[@]} targets, $parallel at a time, ${seconds}s each (budget ${budget}s)"

work=$(mktemp -d "${TMPDIR:-/tmp}/hx-fuzz-XXXXXX")
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$work"' EXIT

run_one() {
  local target=$1 name=${1%_fuzz}
  local dir="$work/$target"
  mkdir -p "$dir/corpus"
  mkdir -m 700 "$dir/prefix"
  # New inputs go to the scratch corpus; the committed seeds stay as they are.
  HALVIX_PREFIX="$dir/prefix" HALVIX_BEEP_DELAY=0 \
    "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$dir/corpus" "fuzz/corpus/$name" </dev/null >"$dir/log" 2>&1
}

failed=()
pids=()
names=()
wait_one() {
  local pid=${pids[0]} target=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target/log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $target: ok, $runs runs in ${seconds}s"
  else
    echo "fuzz $target: FAILED" >&2
    grep -v '^#' "$work/$target/log" | tail -n 60 >&2
    failed+=("$target")
  fi
}

for target in "${targets[@]}"; do
  [ -d "fuzz/corpus/${target%_fuzz}" ] || { echo "fuzz $target: no seed corpus fuzz/corpus/${target%_fuzz}" >&2; exit 1; }
  run_one "$target" &
  pids+=($!)
  names+=("$target")
  [ ${#pids[@]} -ge "$parallel" ] && wait_one
done
while [ ${#pids[@]} -gt 0 ]; do
  wait_one
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets clean"
