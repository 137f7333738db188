#!/usr/bin/env bash
# lintian finds no error in the package; its warnings are shown.
set -euo pipefail
lintian="$1" folder="$2"

shopt -s nullglob
debs=("$folder"/kestavon_*.deb)
[ "${#debs[@]}" -eq 1 ] || { echo "expected one package in $folder, found ${#debs[@]}"; exit 1; }
"$lintian" --allow-root --fail-on error --display-level '>=warning' "${debs[0]}"
