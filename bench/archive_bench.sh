#!/usr/bin/env bash
# Whole-process figures (wall clock, and user + system seconds beside it) of the mission archive on a generated capture of
# FRAMES data frames (default 1,000,000: half sensor, 40% power, 10% beacon,
# each with its own timestamp frame), all timed in the same run:
#   - sqlite3's own .import of the same frames as CSV rows (receive time,
#     hexadecimal text) into a table without an index, beside
#     kestavon archive add of the capture          (target: add no slower)
#   - the second add of the same capture, nothing new (target: at most half
#     of the first)
#   - bytes of archive per data frame                (target: at most 300)
#   - archive export --format csv of every record    (target: at least
#     500,000 records a second)
#   - the peak memory of each kestavon run           (target: at most 64 MiB)
#   bench/archive_bench.sh [BUILD_DIR [FRAMES]]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
frames="${2:-1000000}"

for tool in sqlite3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "archive_bench: $tool is missing (tools/ensure_deps.sh)" >&2; exit 1; }
done
cmake --build "$build" --target kestavon kestavon-gen >&2

kestavon="$build/src/app/kestavon"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The programs run in a home of their own: no user's settings, limits file
# or archive is read or written.
for folder in home config data cache state runtime; do mkdir -m 700 "$work/$folder"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"

# The same frames twice: as a KISS capture (a timestamp frame before each)
# and as a server log, whose lines become the CSV rows.
"$build/tools/kestavon-gen" --kss "$work/mission.kss" --mission --frames $((2 * frames)) 2>/dev/null
"$build/tools/kestavon-gen" --log "$work/mission.log" --mission --frames "$frames" 2>/dev/null
sed 's/^\(.\{19\}\) /\1,/' "$work/mission.log" >"$work/mission.csv"
rm "$work/mission.log"
cat "$work/mission.kss" "$work/mission.csv" >/dev/null  # in the page cache for all

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }
# Runs a command under /usr/bin/time; prints its seconds and keeps its peak
# memory (KiB) in $work/NAME.peak.
timed() {
  local name="$1" start end
  shift
  start=$(now)
  /usr/bin/time -f '%U %S %M' -o "$work/$name.peak" "$@"
  end=$(now)
  seconds "$start" "$end"
}
peak() { tail -1 "$work/$1.peak" | awk '{print $3}'; }
# User and system seconds of a run: on a busy machine the fairer comparison.
cpu() { tail -1 "$work/$1.peak" | awk '{print $1 + $2}'; }

import_s=$(timed import sqlite3 "$work/import.db" "CREATE TABLE frames(rx TEXT, hex TEXT);" ".mode csv" ".import $work/mission.csv frames")
first_s=$(timed first "$kestavon" archive add --archive "$work/archive.sqlite" "$work/mission.kss" 2>"$work/add1.txt")
second_s=$(timed second "$kestavon" archive add --archive "$work/archive.sqlite" "$work/mission.kss" 2>"$work/add2.txt")
archive_bytes=$(stat -c %s "$work/archive.sqlite")
export_s=$(timed export "$kestavon" archive export --archive "$work/archive.sqlite" --format csv "$work/all.csv" 2>/dev/null)
records=$(($(wc -l <"$work/all.csv") - 1))

echo "data frames:                          $frames"
echo "first add:                            $(tail -1 "$work/add1.txt")"
echo "second add:                           $(tail -1 "$work/add2.txt")"
printf 'sqlite3 .import of the CSV:           %.2f s (cpu %.2f s)\n' "$import_s" "$(cpu import)"
printf 'archive add, first:                   %.2f s (cpu %.2f s)  %.2f of the import, cpu %.2f; target at most 1\n' "$first_s" "$(cpu first)" "$(echo "$first_s / $import_s" | bc -l)" "$(echo "$(cpu first) / $(cpu import)" | bc -l)"
printf 'archive add, second (nothing new):    %.2f s (cpu %.2f s)  %.2f of the first, cpu %.2f; target at most 0.5\n' "$second_s" "$(cpu second)" "$(echo "$second_s / $first_s" | bc -l)" "$(echo "$(cpu second) / $(cpu first)" | bc -l)"
printf 'archive size:                         %d bytes, %.1f per data frame (target at most 300)\n' "$archive_bytes" "$(echo "$archive_bytes / $frames" | bc -l)"
printf 'export --format csv:                  %d records in %.2f s (cpu %.2f s), %.0f records/s (target at least 500000)\n' "$records" "$export_s" "$(cpu export)" "$(echo "$records / $export_s" | bc -l)"
printf 'peak memory (first add, second add, export): %d, %d, %d KiB (target at most 65536)\n' "$(peak first)" "$(peak second)" "$(peak export)"
