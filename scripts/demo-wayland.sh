#!/usr/bin/env bash
# velmar on Wayland: a private headless sway with two foot terminals, one
# tiled with a long scrollback and one floating, velmar on the Wayland
# display side, its second device fed with "halvix mouse". It scrolls the
# tiled foot, carries the magnifier over it and moves the floating one,
# and takes a picture of the real screen after each (halvix screenshot
# reads the outputs through velmar, by screencopy). sway refuses root:
# under root it runs as nobody, its runtime directory handed to that user.
#
#   scripts/demo-wayland.sh          the pictures go to build/demo-wayland/
#   scripts/demo-wayland.sh --docs   they replace the README's, in docs/
# (HX_DEMO_PICTURES names another directory.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-common.sh
to_docs=
case "${1:-}" in
  --docs) to_docs=1 ;;
  "") ;;
  *) echo "usage: scripts/demo-wayland.sh [--docs]" >&2; exit 2 ;;
esac
scripts/deps.sh
build=${HX_BUILD:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmar halvix >/dev/null

demo=$(realpath -m "${HX_DEMO_DIR:-$build/demo-wayland}")
if [ -n "${HX_DEMO_PICTURES:-}" ]; then
  pictures=$(realpath -m "$HX_DEMO_PICTURES")
elif [ -n "$to_docs" ]; then
  pictures=$(realpath docs)
else
  pictures=$demo
fi
rm -rf "$demo"
mkdir -p "$demo/prefix" "$demo/run" "$pictures"
chmod 700 "$demo/prefix" "$demo/run"
cat >"$demo/prefix/system.ini" <<'EOF'
[System]
BeepDelay=0
[Devices]
SecondPointer=feed
[Display]
Backend=wayland
EOF
cat >"$demo/run/config" <<'EOF'
xwayland disable
output HEADLESS-1 mode --custom 1024x768@60Hz
output HEADLESS-1 bg #406080 solid_color
for_window [app_id="float"] floating enable, resize set 360 220, move position 620 480
EOF
export HALVIX_PREFIX="$demo/prefix" HALVIX_TRACE="$demo/trace.log"
bin=$(realpath -m "$build")
velmar="$bin/server/main/velmar"
halvix="$bin/tools/halvix"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

say "A private headless sway (1024 x 768) with two foot terminals"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$demo/run"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
export XDG_RUNTIME_DIR="$demo/run" SWAYSOCK="$demo/run/sway-ipc.sock"
unset WAYLAND_DISPLAY DISPLAY
# Without the headless backend sway waits for a seat's session for ever.
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 HOME="$demo/run" \
  "${as[@]}" sway --config "$demo/run/config" >"$demo/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do swaymsg -t get_outputs 2>/dev/null | grep -q '"active": true' && break; sleep 0.1; done
export WAYLAND_DISPLAY=$(basename "$(ls "$demo"/run/wayland-? | head -1)")
echo "   WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK"
foot --app-id=tiled -o colors.background=ffffff -o colors.foreground=000000 \
  sh -c 'seq -f "line %g of a long scrollback" 1 2000; exec sleep 3600' >/dev/null 2>&1 &
pids+=($!)
foot --app-id=float sh -c 'echo "a floating foot"; exec sleep 3600' >/dev/null 2>&1 &
pids+=($!)
sleep 1.5

shot() { "$halvix" screenshot "$pictures/$1" && echo "   picture: $pictures/$1"; }

"$halvix" prf set Velmar TwoEnabled 1
"$halvix" prf set Velmar Source A
"$halvix" prf set Velmar Func S

say "Starting the pointer server on Wayland: velmar -h"
"$velmar" -h >"$demo/velmar.log" 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 100); do grep -q "Velmar Mouse Driver Server" "$demo/velmar.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
swaymsg "seat seat0 cursor set 300 300" >/dev/null
echo "   windows of other clients the host sees:"
"$halvix" desktop status | sed 's/^/     /'

say "Scrolling: the cursor rests on the tiled foot; the second device moves up"
feed 40 0 -6
sleep 0.5
shot wayland-1-scrolling.png

say "Magnifier: Func M; the device carries the lens over the tiled foot"
settings Func M
feed 72 -6 -1
sleep 0.8
shot wayland-2-magnifier.png

say "Window moving: Func V; a device click takes the floating foot under the cursor, motion moves it"
settings Func V
swaymsg "seat seat0 cursor set 800 600" >/dev/null
"$halvix" mouse click 1
sleep 0.6
"$halvix" mouse click 1
sleep 0.2
feed 40 -10 4
sleep 0.5
shot wayland-3-moved.png

say "Stopping the server: velmar -q"
"$velmar" -q
wait "$server" && echo "   the server ended with 0" || echo "   the server ended with $?"
echo "   trace: $HALVIX_TRACE   server log: $demo/velmar.log"
