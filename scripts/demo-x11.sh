#!/usr/bin/env bash
# velmar on a real X desktop: a private Xvfb with xterm and xlogo, velmar on
# the X11 display side, its second device fed with "halvix mouse". It
# scrolls xterm, carries the magnifier over it and moves xlogo, and takes a
# picture of the real screen after each (halvix screenshot reads the root
# window through velmar). The pictures go to docs/ (HX_DEMO_PICTURES
# elsewhere).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-common.sh
root=$(pwd)
scripts/deps.sh
build=${HX_BUILD:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmar halvix >/dev/null

demo=$(realpath -m "${HX_DEMO_DIR:-$build/demo-x11}")
pictures=$(realpath -m "${HX_DEMO_PICTURES:-docs}")
rm -rf "$demo"
mkdir -p "$demo/prefix" "$pictures"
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
for _ in $(seq 100); do grep -q "Velmar Mouse Driver Server" "$demo/velmar.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
echo "   windows of other clients the host sees:"
"$halvix" desktop status | sed 's/^/     /'

say "Scrolling: the ordinary pointer rests on xterm; the second device moves up"
pointer 300 450
feed 40 0 -6
sleep 0.3
shot x11-1-scrolling.png
echo "   wheel clicks sent: $(grep -c ' post .* 0x31 ' "$HALVIX_TRACE" || true) scroll commands"

say "Magnifier: Func M; the device carries the lens over xterm"
settings Func M
feed 72 -6 -1
sleep 0.8
shot x11-2-magnifier.png

say "Window moving: Func V; a device click takes xlogo under the pointer, motion moves it"
settings Func V
pointer 780 270
"$halvix" mouse click 1
sleep 0.6
"$halvix" mouse click 1
sleep 0.2
feed 40 -10 4
sleep 0.3
shot x11-3-moved.png

say "Stopping the server: velmar -q"
"$velmar" -q
wait "$server" && echo "   the server ended with 0" || echo "   the server ended with $?"
echo "   trace: $HALVIX_TRACE   server log: $demo/velmar.log"
