#!/usr/bin/env bash
# The Plots window over a large archive on both engines: a generated mission
# of FRAMES data frames (default 5,000,000: a year and more of a busy
# network) added to a SQLite file, copied into an empty shared archive on a
# throwaway PostgreSQL server (tests/support/postgres_server.sh, a Unix
# socket only), and plots_bench --archive-window over each: worst zoom and
# pan step (target at most 16 ms each), a layout opened (at most 250 ms).
#   bench/plots_archive_bench.sh [BUILD_DIR [FRAMES]]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
frames="${2:-5000000}"

cmake --build "$build" --target kestavon kestavon-gen plots_bench kestavon_archive_postgres_module >&2
kestavon="$build/src/app/kestavon"
work="$(mktemp -d)"
chmod 755 "$work"
address_file="$work/postgres-address"
trap '"$here/tests/support/postgres_server.sh" stop "$address_file"; rm -rf "$work"' EXIT
for folder in home config data cache state runtime; do mkdir -m 700 "$work/$folder"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen

"$here/tests/support/postgres_server.sh" start "$address_file"
server="$(cat "$address_file")"
psql -q -d "$server" -c "CREATE DATABASE plots"
shared="${server/\/postgres?//plots?}"

"$build/tools/kestavon-gen" --kss "$work/mission.kss" --mission --frames $((2 * frames)) 2>/dev/null
start=$(date +%s.%N)
"$kestavon" archive add --archive "$work/mission.sqlite" --station north "$work/mission.kss" 2>"$work/add.txt"
added=$(date +%s.%N)
rm "$work/mission.kss"
"$kestavon" archive copy --from "$work/mission.sqlite" --to "$shared" 2>"$work/copy.txt"
copied=$(date +%s.%N)

echo "data frames: $frames"
printf 'added to a SQLite file in %.1f s: %s\n' "$(echo "$added - $start" | bc -l)" "$(tail -1 "$work/add.txt")"
printf 'copied to the server in %.1f s: %s\n' "$(echo "$copied - $added" | bc -l)" "$(tail -1 "$work/copy.txt")"
echo "SQLite file:"
"$build/bench/plots_bench" --archive-window "$work/mission.sqlite" 2>/dev/null
echo "PostgreSQL server:"
"$build/bench/plots_bench" --archive-window "$shared" 2>/dev/null
