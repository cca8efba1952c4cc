#!/usr/bin/env bash
# Installs the package from examples/payload onto a copy of the sample drive
# E: in a temporary prefix as a remote install, restores it from the list
# file the install wrote, and shows the log of both runs.
#   examples/pelvor/try.sh            (builds pelvor in build/ when needed)
#   HX_BUILD=/path/to/build examples/pelvor/try.sh
#   /usr/share/velmar-pelvor/examples/pelvor/try.sh   (the installed pelvor)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${HX_BUILD:-$root/build}
pelvor=$build/installer/main/pelvor
# Installed, this script is in share/velmar-pelvor/examples/pelvor/ of the
# tree whose bin/ holds pelvor, and there is no source tree to build.
installed=$root/../../bin/pelvor
if [ -z "${HX_BUILD:-}" ] && [ ! -e "$root/CMakeLists.txt" ] && [ -x "$installed" ]; then
  pelvor=$installed
elif [ ! -x "$pelvor" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target pelvor >/dev/null
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export HALVIX_PREFIX=$prefix HALVIX_BEEP_DELAY=0
printf '[System]\nBootDrive=C\nVersion=20.45\nRevision=9.29\n' >"$prefix/system.ini"
mkdir -p "$prefix/drives/C/HALVIX" "$prefix/drives/E"
cp -r "$here/drive-e/." "$prefix/drives/E/"
mkdir -p "$prefix/drives/E/HALVIX/BOOT" "$prefix/drives/E/HALVIX/HELP"
cp "$here/pelvor.rsp" "$prefix/drives/E/PELVOR.RSP"
# The installed copies are older than the package's, except GEMEL.EXE in
# E:\TOOLS, which the response file's OVERWRITE = no leaves in place.
touch -d '2001-02-03 04:05:06' "$prefix/drives/E/DRIVERS/PNTDD.SYS" "$prefix/drives/E/HALVIX/DLL/DKSETUP.DLL"
touch -d '2031-01-01 00:00:00' "$prefix/drives/E/TOOLS/GEMEL.EXE"

cd "$root/examples/payload"
echo "== pelvor /x /r:E:\\PELVOR.RSP   (install)"
status=0; "$pelvor" /x '/r:E:\PELVOR.RSP' || status=$?
echo "exit code $status"
echo
echo "== list file E:\\HALVIX\\pelvlst.000"
cat "$prefix/drives/E/HALVIX/pelvlst.000"
echo "== E:\\DRIVERS\\PNTDD.SYS now:  $(cat "$prefix/drives/E/DRIVERS/PNTDD.SYS")"
echo
echo "== pelvor /x /a:d /r:E:\PELVOR.RSP   (restore from the newest list on E:)"
status=0; "$pelvor" /x /a:d '/r:E:\PELVOR.RSP' || status=$?
echo "exit code $status"
echo "== E:\\DRIVERS\\PNTDD.SYS now:  $(cat "$prefix/drives/E/DRIVERS/PNTDD.SYS")"
echo
echo "== the log C:\\HALVIX\\pelvor.log"
cat "$prefix/drives/C/HALVIX/pelvor.log"
