#!/usr/bin/env bash
# Soak of the running server: the built velmar on the sample desktop under a
# steady feed of second-device motion, with a settings change posted every
# few seconds so that its turns restart (each with the next of the three
# actions), then "velmar -q". Checks that no
# motion is lost or reordered between the driver and the action window
# (through the host trace), that resident memory and open descriptors stay
# flat after warm-up, that the server ends with 0 and that the profile holds
# the last settings. Prints a summary; exits non-zero when a check fails.
#
#   scripts/soak.sh [SECONDS]        default 300
# HX_BUILD names the build directory (default build); HX_SOAK_KEEP=1 keeps
# the run's directory (trace, output, samples).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
scripts/deps.sh
# The preset "soak" of CMakePresets.json (the default build); HX_BUILD and
# HX_CMAKE_ARGS build elsewhere or otherwise.
if [ -n "${HX_BUILD:-}${HX_CMAKE_ARGS:-}" ]; then
  build=${HX_BUILD:-build}
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DHX_WERROR=ON ${HX_CMAKE_ARGS:-} >/dev/null
  cmake --build "$build" -j"${HX_JOBS:-$(nproc)}" --target velmar halvix >/dev/null
else
  build=build
  [ -f "$build/build.ninja" ] || cmake --preset soak >/dev/null
  cmake --build --preset soak -j"${HX_JOBS:-$(nproc)}" >/dev/null
fi
build=$(cd "$build" && pwd)
velmar="$build/server/main/velmar"
halvix="$build/tools/halvix"

work=$(mktemp -d "${TMPDIR:-/tmp}/hx-soak-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  if [ "${HX_SOAK_KEEP:-0}" = 1 ]; then
    echo "soak: run kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# A prefix of its own: the run never touches the user's.
export HALVIX_PREFIX="$work/prefix" HALVIX_TRACE="$work/trace" HALVIX_BEEP_DELAY=0
export HALVIX_SCENE="$PWD/examples/scene/desktop.scene"
fail() { echo "soak: FAILED: $*" >&2; [ -f "$work/velmar.out" ] && tail -n 20 "$work/velmar.out" >&2; exit 1; }
# bounded SECONDS COMMAND...: runs COMMAND with a limit. The commands wait on
# the server's locks (the driver's, the profile's): a server hung holding one
# must fail the run, not hang it.
bounded() {
  local limit=$1 rc=0
  shift
  timeout -k 5 "$limit" "$@" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "soak: $(basename "$1") ${*:2} did not end within $limit s" >&2
  fi
  return "$rc"
}
hx() { bounded 30 "$halvix" "$@"; }
now_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }
# wait_until DEADLINE_SECONDS WHAT COMMAND...: polls until COMMAND succeeds.
wait_until() {
  local limit=$(( $(now_ms) + $1 * 1000 )) what=$2
  shift 2
  until "$@"; do
    [ "$(now_ms)" -lt "$limit" ] || fail "timed out waiting for $what"
    kill -0 "$pid" 2>/dev/null || fail "velmar ended while waiting for $what"
    sleep 0.05
  done
}
traced() { grep -cE "^[0-9]+ $pid [0-9]+ $1" "$HALVIX_TRACE" 2>/dev/null || true; }
# The reader of turn N has handed the driver its semaphore.
turn_running() { [ "$(traced 'mouse semaphore')" -ge "$1" ]; }
drained() { hx mouse status | grep -qE '^pending +motion 0 0,'; }
# Probes of vertical motion only (left out of the count), one after the
# other, until one reaches the action window: the turn has attached its
# windows. The first after a pause is dropped by the reader by design.
motion_message=$(python3 tests/soak/check_trace.py --number UM_DEVICE_MOTION)
probe_posts() { traced "post 0x[0-9a-f]+ $motion_message 0x[0-9a-f]{5,8} "; }
probe_until_attached() {
  local before limit
  before=$(probe_posts)
  limit=$(( $(now_ms) + 60000 ))
  until [ "$(probe_posts)" -gt "$before" ]; do
    [ "$(now_ms)" -lt "$limit" ] || fail "no probe reached the action window of turn $turns"
    hx mouse move 0 1 || fail "halvix mouse move"
  done
  wait_until 30 "the driver to hand out the probes" drained
}
sample() {
  local rss fds
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$(now_ms) $rss $fds" >>"$work/samples"
}

hx prf set Velmar TwoEnabled 1
hx prf set Velmar Source A
funcs=(S M V)   # scrolling, magnifier, window moving
func=S
hx prf set Velmar Func "$func"
sens=100
hx prf set Velmar ScrollSens "$sens"

"$velmar" -h >"$work/velmar.out" 2>&1 &
pid=$!
turns=1
wait_until 60 "the server's first turn" turn_running "$turns"
probe_until_attached

: >"$work/fed"
: >"$work/samples"
fed=0
end=$(( $(now_ms) + seconds * 1000 ))
while [ "$(now_ms)" -lt "$end" ]; do
  # A burst of numbered motions (1 to 9 counts to the right, in turn).
  burst_end=$(( $(now_ms) + 2500 ))
  while [ "$(now_ms)" -lt "$burst_end" ]; do
    dx=$(( fed % 9 + 1 ))
    hx mouse move "$dx" 0 || fail "halvix mouse move"
    echo "$dx" >>"$work/fed"
    fed=$(( fed + 1 ))
  done
  # Nothing pending when the settings change: the reconfiguration's own
  # read of the driver would take it.
  wait_until 30 "the driver to hand out every motion" drained
  sample
  # Each change gives the next turn another action and a new sensitivity.
  sens=$(( sens + 1 ))
  func=${funcs[$(( turns % 3 ))]}
  hx prf set Velmar ScrollSens "$sens" || fail "halvix prf set"
  hx prf set Velmar Func "$func" || fail "halvix prf set"
  hx sem post '\SEM32\PELVOR\MAIN' || fail "halvix sem post"
  turns=$(( turns + 1 ))
  wait_until 60 "turn $turns" turn_running "$turns"
  probe_until_attached
done
wait_until 30 "the driver to hand out every motion" drained
sample

# Its own waits for a stopping server come to 25 s.
bounded 60 "$velmar" -q || fail "velmar -q"
limit=$(( $(now_ms) + 30000 ))
while kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$limit" ]; do sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "velmar did not end within 30 s of velmar -q"
status=0
wait "$pid" || status=$?
pid_done=$pid
pid=

failures=0
echo "soak: ${seconds}s, $turns turns, velmar ended with $status"
[ "$status" -eq 0 ] || { echo "soak: FAILED: velmar ended with $status" >&2; failures=1; }
if grep -q '^Error: ' "$work/velmar.out"; then
  echo "soak: FAILED: velmar reported errors:" >&2
  grep '^Error: ' "$work/velmar.out" | sort | uniq -c | head -n 10 >&2
  failures=1
fi
stored="$(hx prf get Velmar ScrollSens || true) $(hx prf get Velmar Func || true)"
if [ "$stored" = "$sens $func" ]; then
  echo "soak: the profile holds the last settings (ScrollSens=$sens, Func=$func)"
else
  echo "soak: FAILED: the profile holds ScrollSens and Func \"$stored\", the last change was \"$sens $func\"" >&2
  failures=1
fi
python3 tests/soak/check_trace.py "$HALVIX_TRACE" "$pid_done" "$work/fed" "$work/samples" || failures=1
[ "$failures" -eq 0 ] || exit 1
echo "soak: passed"
