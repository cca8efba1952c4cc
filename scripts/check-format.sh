#!/usr/bin/env bash
# Fails when a C++ source of the tree is not as .clang-format lays it out.
# The version is named: another clang-format formats the same file
# differently, so the check and the editors that apply it use Debian 12's.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter is missing (scripts/deps.sh installs it)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
"$formatter" --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
