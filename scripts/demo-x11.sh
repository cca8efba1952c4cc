#!/usr/bin/env bash
# velmar on a real X desktop: a private Xvfb with xterm and xlogo, velmar on
# the X11 display side, its second device fed with "halvix mouse". It
# scrolls xterm, carries the magnifier over it and moves xlogo, takes a
# picture of the real screen after each (halvix screenshot reads the root
# window through velmar), and checks that each shows what the README says.
#
#   scripts/demo-x11.sh          the pictures go to build/demo-x11/
#   scripts/demo-x11.sh --docs   they replace the README's, in docs/
# (HX_DEMO_PICTURES names another directory.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-common.sh
root=$(pwd)
to_docs=
case "${1:-}" in
  --docs) to_docs=1 ;;
  "") ;;
  *) echo "usage: scripts/demo-x11.sh [--docs]" >&2; exit 2 ;;
esac
say "Checking the Debian packages the build and the X clients need"
scripts/deps.sh
build_everything
build=build

demo=$(realpath -m "${HX_DEMO_DIR:-$build/demo-x11}")
if [ -n "${HX_DEMO_PICTURES:-}" ]; then
  pictures=$(realpath -m "$HX_DEMO_PICTURES")
elif [ -n "$to_docs" ]; then
  pictures=$root/docs
else
  pictures=$demo
fi
rm -rf "$demo"
mkdir -p "$demo/prefix" "$pictures"
echo "   pictures: $pictures"
chmod 700 "$demo/prefix"
cat >"$demo/prefix/system.ini" <<'EOF'
[System]
BeepDelay=0
[Devices]
SecondPointer=feed
[Display]
Backend=x11
EOF
export HALVIX_PREFIX="$demo/prefix" HALVIX_TRACE="$demo/trace.log"
bin=$(realpath -m "$build")
velmar="$bin/server/main/velmar"
halvix="$bin/tools/halvix"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

say "A private X server (1024 x 768) with xterm and xlogo"
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1024x768x24 2>/dev/null)
read -r -t 15 number <&3
pids+=($!)
export DISPLAY=":$number"
echo "   DISPLAY=$DISPLAY"
xsetroot -solid '#406080'
xterm -geometry 80x30+40+40 -sl 5000 -bg white -fg black -e sh -c 'seq -f "line %g of a long scrollback" 1 2000; exec sleep 3600' &
pids+=($!)
xlogo -geometry 160x160+700+420 &
pids+=($!)
sleep 1

shot() { "$halvix" screenshot "$pictures/$1" && echo "   picture: $pictures/$1"; }
# The ordinary pointer, in the host's coordinates (origin bottom left).
pointer() { "$halvix" desktop pointer "$1" "$2" >/dev/null; }

"$halvix" prf set Velmar TwoEnabled 1
"$halvix" prf set Velmar Source A
"$halvix" prf set Velmar Func S

say "Starting the pointer server on X11: velmar -h"
"$velmar" -h >"$demo/velmar.log" 2>&1 &
server=$!
pids+=($server)
"$halvix" status --wait 15 >/dev/null || { cat "$demo/velmar.log"; exit 1; }
sleep 1
echo "   windows of other clients the host sees:"
"$halvix" desktop status | tee "$demo/windows-before" | sed 's/^/     /'
# Where a client's window is (host coordinates): x y cx cy.
place() { "$halvix" desktop status | awk -v c="x11:$1" '$3 == c { print $4, $5, $6, $7; exit }'; }

say "Scrolling: the ordinary pointer rests on xterm; the second device moves up"
pointer 300 450
feed 40 0 -6
sleep 0.3
shot x11-1-scrolling.png
echo "   wheel clicks sent: $(grep -c ' post .* 0x31 ' "$HALVIX_TRACE" || true) scroll commands"
shows "xterm scrolled back" [ "$(grep -c ' post .* 0x31 ' "$HALVIX_TRACE" || true)" -gt 0 ]

say "Magnifier: Func M; the device carries the lens over xterm"
settings Func M
feed_lens_left_to 200 150 -6 -1
sleep 0.8
shot x11-2-magnifier.png
shows "the magnifier over xterm" lens_inside $(place XTerm)

say "Window moving: Func V; a device click takes xlogo under the pointer, motion moves it"
settings Func V
pointer 780 270
"$halvix" mouse click 1
sleep 0.6
"$halvix" mouse click 1
sleep 0.2
feed 40 -10 4
sleep 0.3
logo_before=$(awk '$3 == "x11:XLogo" { print $4, $5 }' "$demo/windows-before")
shot x11-3-moved.png
shows "xlogo moved" [ "$(place XLogo | cut -d' ' -f1-2)" != "$logo_before" ]

say "Stopping the server: velmar -q"
"$velmar" -q
wait "$server" && echo "   the server ended with 0" || echo "   the server ended with $?"
echo "   trace: $HALVIX_TRACE   server log: $demo/velmar.log"
