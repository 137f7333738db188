#!/usr/bin/env bash
# Makes the Debian package from the build into a folder of its own, once for
# the tests that check it.
set -euo pipefail
cpack="$1" config="$2" folder="$3"

rm -rf "$folder"
mkdir -p "$folder"
"$cpack" -G DEB --config "$config" -B "$folder"
rm -rf "$folder/_CPack_Packages"
ls -l "$folder"
