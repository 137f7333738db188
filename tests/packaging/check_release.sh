#!/usr/bin/env bash
# The AppStream metadata's newest release (the first one listed) is the
# version being built, so software centres show what this package holds.
set -euo pipefail
metainfo="$1" version="$2"
first="$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")"
[ "$first" = "$version" ] || { echo "newest release in $metainfo is '$first', the build is $version"; exit 1; }
