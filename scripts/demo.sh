#!/usr/bin/env bash
# The main job: velmar at work on the embedded desktop.
#
# Builds the programs, makes a fresh example prefix with the sample desktop,
# starts the pointer server, and drives its second device the way a user
# would: scrolling the text viewer, carrying the magnifier over it, moving a
# window, switching the action through the settings in between. Takes a
# screenshot of each, stops the server with "velmar -q", and tells what
# happened.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-common.sh
root=$(pwd)
# The default preset, as scripts/test.sh builds it: one after the other
# rebuilds nothing, and cmake --install build finds every program.
build=build

say "Checking the Debian packages the build needs"
scripts/deps.sh demo
say "Configuring $build/ (the default preset)"
cmake --preset default >/dev/null
say "Building everything in $build/ (a few minutes the first time)"
if [ -t 1 ]; then
  # Ninja shows its progress on one line of a terminal.
  cmake --build --preset default -j"$(nproc)"
else
  # Elsewhere (a log, a pipe), one line for every tenth of the way; the
  # whole output goes to a file, shown when the build fails.
  log="$build/demo-build.log"
  cmake --build --preset default -j"$(nproc)" 2>&1 | tee "$log" |
    awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ { p = int(10 * $2 / $3); if (p > shown) { shown = p; printf "   %d of %d steps\n", $2, $3; fflush() } }' ||
    { tail -40 "$log"; exit 1; }
fi

demo=$(realpath -m "${HX_DEMO_DIR:-$build/demo}")
rm -rf "$demo"
mkdir -p "$demo" && mkdir -m 700 "$demo/prefix"
cp examples/velmar/system.ini "$demo/prefix/system.ini"
cp examples/scene/desktop.scene "$demo/prefix/desktop.scene"
export HALVIX_PREFIX="$demo/prefix" HALVIX_TRACE="$demo/trace.log"
bin=$(realpath -m "$build")
velmar="$bin/server/main/velmar"
halvix="$bin/tools/halvix"

shot() { "$halvix" screenshot "$demo/$1" && echo "   screenshot: $demo/$1"; }
count() { grep -c -E "$1" "$HALVIX_TRACE" || true; }

"$halvix" prf set Velmar TwoEnabled 1
"$halvix" prf set Velmar Source A
"$halvix" prf set Velmar Func S

say "Starting the pointer server: velmar -h"
"$velmar" -h >"$demo/velmar.log" 2>&1 &
server=$!
# A demonstration cut short leaves no server behind.
trap 'kill "$server" 2>/dev/null || true' EXIT
"$halvix" status --wait 15 >/dev/null || { cat "$demo/velmar.log"; exit 1; }
sleep 1
shot 0-desktop.png

say "Scrolling: the ordinary pointer rests on the text viewer; the second device moves down, then right"
"$halvix" desktop pointer 220 430 >/dev/null
feed 40 0 6
feed 30 8 0
shot 1-scrolling.png
echo "   scroll commands the viewer took: $(count ' viewer-scroll ')"
grep ' viewer-scroll ' "$HALVIX_TRACE" | tail -1 | sed 's/^/   last: /'

say "Magnifier: Func M; the device carries it over the viewer"
settings Func M
feed 100 -6 0
shot 2-magnifier.png
echo "   magnifier moves: $(count ' winpos .* 100 100$')"

say "Window moving: Func V; a device click takes the green frame under the pointer, motion moves it"
settings Func V
"$halvix" desktop pointer 150 130 >/dev/null
"$halvix" mouse click 1
sleep 0.6
"$halvix" mouse click 1
sleep 0.2
feed 40 10 -4
shot 3-moved.png
grep -E ' winpos .* 200 150$' "$HALVIX_TRACE" | tail -1 | sed 's/^/   the frame now: /'

say "Stopping the server: velmar -q"
"$velmar" -q
wait "$server" && echo "   the server ended with 0" || echo "   the server ended with $?"
echo "   settings saved: Func=$("$halvix" prf get Velmar Func)"
trap - EXIT

say "What the demonstration made"
for picture in "$demo"/*.png; do echo "   picture:    $picture"; done
echo "   trace:      $HALVIX_TRACE"
echo "   server log: $demo/velmar.log"
echo "   prefix:     $HALVIX_PREFIX"
echo "   programs:   $velmar $halvix"
leftover=$(find "$HALVIX_PREFIX/run" \( -type s -o -name '*.lock' \) -printf '%P ')
[ -z "$leftover" ] || echo "   left in the prefix's run/: $leftover"
