#!/usr/bin/env bash
# Installs the Debian 12 ("bookworm") packages the build needs when they are
# missing: with apt-get when run as root, otherwise it names them and stops.
#
#   scripts/deps.sh        everything: the build, the tests, the fuzzing
#   scripts/deps.sh demo   only what configuring and building the default
#                          preset needs (scripts/demo.sh, cmake --install)
set -euo pipefail
# Configuring the default preset looks for all of these, the tests' and
# benchmarks' libraries included.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev libevdev-dev pkg-config python3
          libxcb1-dev libxcb-xtest0-dev libxcb-shape0-dev libxcb-xfixes0-dev
          libxcb-shm0-dev libxcb-xinput-dev libxcb-xkb-dev libxcb-ewmh-dev libxcb-icccm4-dev
          # the X input device tests drive a device with XI1 and XTEST
          libxi-dev libxtst-dev
          # the X11 tests change the screen's size through RandR
          libxcb-randr0-dev
          # the Wayland display side (its protocol code is generated at build
          # time)
          libwayland-dev libwayland-bin wayland-protocols)
if [ "${1:-}" != demo ]; then
  packages+=(
          # the fuzzing preset: clang and its sanitizer runtimes (the
          # package of Debian 12's clang 14)
          clang libclang-rt-14-dev
          # the formatting check, by version (scripts/check-format.sh)
          clang-format-14
          # the X11 display side's tests: a private server, real clients,
          # the window managers and compositing managers they run under, and
          # xrandr for a change of the screen's size
          xvfb xterm x11-apps openbox x11-utils xinput
          i3-wm dwm twm picom xcompmgr x11-xserver-utils
          # the Wayland display side's tests: a private headless sway (run
          # as nobody under root by setpriv, of util-linux), a real terminal
          # client, and a compositor without the wlroots protocols
          sway foot weston util-linux
          # other wlroots compositors: phoc (every protocol velmar needs, no
          # IPC) and cage (a kiosk without layer shell and virtual pointer)
          phoc cage
          # what comes with the programs, checked by the tools that judge it:
          # man pages, the user unit and autostart entry, the Debian package
          man-db systemd desktop-file-utils dpkg-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing Debian packages: ${missing[*]} (install them with apt-get as root)" >&2
  exit 1
fi
