#!/usr/bin/env bash
# Whole-process figures of `kestavon archive copy` from a station's file into
# an empty shared archive on a throwaway PostgreSQL server
# (tests/support/postgres_server.sh: a Unix socket only), on a generated
# mission of FRAMES data frames (default 1,000,000), all in the same run:
#   - psql's \copy of the same frames as CSV rows (receive time, hexadecimal
#     text) into a table without an index, beside
#     kestavon archive copy of the archive          (target: at most 2.0 times)
#   - the same copy again, nothing new              (target: at most 0.3 times)
#   - the peak memory of each kestavon run          (target: at most 64 MiB)
#   bench/archive_copy_bench.sh [BUILD_DIR [FRAMES]]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
frames="${2:-1000000}"

for tool in psql /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "archive_copy_bench: $tool is missing" >&2; exit 1; }
done
cmake --build "$build" --target kestavon kestavon-gen >&2

kestavon="$build/src/app/kestavon"
work="$(mktemp -d)"
chmod 755 "$work"
address_file="$work/postgres-address"
trap '"$here/tests/support/postgres_server.sh" stop "$address_file"; rm -rf "$work"' EXIT
for folder in home config data cache state runtime; do mkdir -m 700 "$work/$folder"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"

"$here/tests/support/postgres_server.sh" start "$address_file"
server="$(cat "$address_file")"
psql -q -d "$server" -c "CREATE DATABASE copied" -c "CREATE DATABASE imported"
shared="${server/\/postgres?//copied?}"
imported="${server/\/postgres?//imported?}"

"$build/tools/kestavon-gen" --kss "$work/mission.kss" --mission --frames $((2 * frames)) 2>/dev/null
"$build/tools/kestavon-gen" --log "$work/mission.log" --mission --frames "$frames" 2>/dev/null
sed 's/^\(.\{19\}\) /\1,/' "$work/mission.log" >"$work/mission.csv"
rm "$work/mission.log"
"$kestavon" archive add --archive "$work/station.sqlite" --station north "$work/mission.kss" 2>"$work/add.txt"
cat "$work/station.sqlite" "$work/mission.csv" >/dev/null  # in the page cache for all

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }
timed() {
  local name="$1" start end
  shift
  start=$(now)
  /usr/bin/time -f '%U %S %M' -o "$work/$name.peak" "$@"
  end=$(now)
  seconds "$start" "$end"
}
peak() { tail -1 "$work/$1.peak" | awk '{print $3}'; }

psql -q -d "$imported" -c "CREATE TABLE frames(rx text, hex text)"
import_s=$(timed import psql -q -d "$imported" -c "\\copy frames FROM '$work/mission.csv' WITH (FORMAT csv)")
first_s=$(timed first "$kestavon" archive copy --from "$work/station.sqlite" --to "$shared" 2>"$work/copy1.txt")
second_s=$(timed second "$kestavon" archive copy --from "$work/station.sqlite" --to "$shared" 2>"$work/copy2.txt")

echo "data frames:                          $frames"
echo "station's archive:                    $(tail -1 "$work/add.txt")"
echo "first copy:                           $(tail -1 "$work/copy1.txt")"
echo "second copy:                          $(tail -1 "$work/copy2.txt")"
printf 'psql \\copy of the CSV:                %.2f s\n' "$import_s"
printf 'archive copy, first:                  %.2f s  %.2f of the \\copy; target at most 2.0\n' "$first_s" "$(echo "$first_s / $import_s" | bc -l)"
printf 'archive copy, second (nothing new):   %.2f s  %.2f of the \\copy; target at most 0.3\n' "$second_s" "$(echo "$second_s / $import_s" | bc -l)"
printf 'peak memory (first copy, second copy): %d, %d KiB (target at most 65536)\n' "$(peak first)" "$(peak second)"
