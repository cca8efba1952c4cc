# What the demonstrations share (sourced by demo.sh and demo-x11.sh): the
# section heads and the user's hand on the second device. They expect
# $halvix to name the halvix command.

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
