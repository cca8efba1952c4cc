# What the demonstrations share (sourced by demo.sh and demo-x11.sh): the
# build, the section heads and the user's hand on the second device. They
# expect $halvix to name the halvix command.

say() { printf '\n== %s\n' "$*"; }
# The driver reports motion in reads 30 ms apart while the device moves:
# feed steadily, as a hand on the device does.
feed() { # count dx dy
  for ((i = 0; i < $1; i++)); do "$halvix" mouse move "$2" "$3"; sleep 0.01; done
}
settings() { # key value ... : change the settings and tell the server
  while [ $# -ge 2 ]; do "$halvix" prf set Velmar "$1" "$2"; shift 2; done
  "$halvix" sem post '\SEM32\PELVOR\MAIN'
  sleep 0.5
}

# The default preset, as scripts/test.sh builds it: one after the other
# rebuilds nothing, and cmake --install build finds every program.
build_everything() {
  say "Configuring build/ (the default preset)"
  cmake --preset default >/dev/null
  say "Building everything in build/ (a few minutes the first time)"
  if [ -t 1 ]; then
    # Ninja shows its progress on one line of a terminal.
    cmake --build --preset default -j"$(nproc)"
  else
    # Elsewhere (a log, a pipe), one line for every tenth of the way; the
    # whole output goes to a file, shown when the build fails.
    local log=build/demo-build.log
    mkdir -p build
    cmake --build --preset default -j"$(nproc)" 2>&1 | tee "$log" |
      awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ { p = int(10 * $2 / $3); if (p > shown) { shown = p; printf "   %d of %d steps\n", $2, $3; fflush() } }' ||
      { tail -40 "$log"; exit 1; }
  fi
}

# The pictures must show what the README's captions say; a demonstration
# whose picture would not fails instead of leaving a wrong picture behind.
shows() { # what command...
  local what=$1
  shift
  if ! "$@"; then echo "   the picture does not show $what" >&2; exit 1; fi
  echo "   checked: the picture shows $what"
}
# The magnifier's last position in the trace (100 x 100): x y.
lens_at() {
  # -1000 -1000 is where it waits, hidden, before it first shows.
  awk '/ winpos [^ ]+ -?[0-9]+ -?[0-9]+ 100 100$/ && !/ -1000 -1000 100 100$/ { at = $(NF-3) " " $(NF-2) }
       END { print at }' "$HALVIX_TRACE"
}
# Moves the device by dx dy until the magnifier's left edge is at x or
# less, at most count times: how far a move carries it depends on how the
# driver's reads meet the moves, so a hand watches where it is.
feed_lens_left_to() { # x count dx dy
  for ((i = 0; i < $2; i++)); do
    local at
    at=$(lens_at)
    [ -n "$at" ] && [ "${at%% *}" -le "$1" ] && return 0
    "$halvix" mouse move "$3" "$4"
    sleep 0.02
  done
}
# Whether the magnifier (100 x 100, its last position in the trace) lies
# wholly inside the rectangle X Y CX CY (host coordinates).
lens_inside() { # x y cx cy
  local at
  at=$(lens_at)
  [ -n "$at" ] || return 1
  set -- "$@" $at
  [ "$5" -ge "$1" ] && [ "$6" -ge "$2" ] && [ $(($5 + 100)) -le $(($1 + $3)) ] && [ $(($6 + 100)) -le $(($2 + $4)) ]
}
