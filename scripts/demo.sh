#!/usr/bin/env bash
# The main job: velmar at work on the embedded desktop.
#
# Builds the programs, makes a fresh example prefix with the sample desktop,
# starts the pointer server, and drives its second device the way a user
# would: scrolling the text viewer, carrying the magnifier over it, moving a
# window, switching the action through the settings in between. Takes a
# screenshot of each, stops the server with "velmar -q", and tells what
# happened.
#
#   scripts/demo.sh          everything it makes goes to build/demo/
#   scripts/demo.sh --docs   its magnifier picture also replaces the
#                            README's, docs/velmar-desktop.png
set -euo pipefail
to_docs=
case "${1:-}" in
  --docs) to_docs=1 ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--docs]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
source scripts/demo-common.sh
root=$(pwd)
build=build

say "Checking the Debian packages the build needs"
scripts/deps.sh demo
build_everything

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
shows "the text viewer scrolled" [ "$(count ' viewer-scroll ')" -gt 0 ]
grep ' viewer-scroll ' "$HALVIX_TRACE" | tail -1 | sed 's/^/   last: /'

say "Magnifier: Func M; the device carries it over the viewer"
settings Func M
# Over the viewer's left half, the lens wholly inside it.
feed_lens_left_to 150 200 -6 0
sleep 0.3
shot 2-magnifier.png
echo "   magnifier moves: $(count ' winpos .* 100 100$')"
shows "the magnifier over the text viewer" lens_inside 40 300 360 260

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
# The green frame starts at 60 60 (examples/scene/desktop.scene).
frame_at=$(grep -E ' winpos .* 200 150$' "$HALVIX_TRACE" | tail -1 | awk '{print $(NF-3), $(NF-2)}')
shows "the green frame moved" [ -n "$frame_at" -a "$frame_at" != "60 60" ]

say "Stopping the server: velmar -q"
"$velmar" -q
wait "$server" && echo "   the server ended with 0" || echo "   the server ended with $?"
echo "   settings saved: Func=$("$halvix" prf get Velmar Func)"
trap - EXIT

if [ -n "$to_docs" ]; then
  cp "$demo/2-magnifier.png" docs/velmar-desktop.png
  echo "   docs/velmar-desktop.png: the magnifier picture"
fi

say "What the demonstration made"
for picture in "$demo"/*.png; do echo "   picture:    $picture"; done
echo "   trace:      $HALVIX_TRACE"
echo "   server log: $demo/velmar.log"
echo "   prefix:     $HALVIX_PREFIX"
echo "   programs:   $velmar $halvix"
leftover=$(find "$HALVIX_PREFIX/run" \( -type s -o -name '*.lock' \) -printf '%P ')
[ -z "$leftover" ] || echo "   left in the prefix's run/: $leftover"
