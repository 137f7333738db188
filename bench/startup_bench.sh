#!/usr/bin/env bash
# Whole-process figures of the two programs, measured with hyperfine:
#   - kestavon --jsonl /dev/null EMPTY.kss           (target: at most 12 ms)
#   - KISS rate of kestavon --jsonl /dev/null on a 100 MB capture, beside
#     cat of the same file, in alternating rounds     (target: at least half)
#   - the window's start: kestavon with no export, which starts
#     kestavon-viewer, shown on the offscreen platform and ended at once
#                                                     (target: at most 200 ms)
# and whether kestavon links any Qt library (it must not).
#   bench/startup_bench.sh [BUILD_DIR]   (default: build-bench, a Release build)
# Medians are printed; the machine's other load shows in the spread.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-bench}"

for tool in hyperfine python3 ldd; do
  command -v "$tool" >/dev/null || { echo "startup_bench: $tool is missing (tools/ensure_deps.sh)" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
fi
cmake --build "$build" --target kestavon kestavon-viewer kestavon-live kestavon-gen >&2

kestavon="$build/src/app/kestavon"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The programs run in a home of their own: no user's settings, limits file
# or archive is read or written.
for folder in home config data cache state runtime; do mkdir -m 700 "$work/$folder"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
: >"$work/EMPTY.kss"
"$build/tools/kestavon-gen" --kss "$work/large.kss" --bytes 100000000 2>/dev/null
cat "$work/large.kss" >/dev/null  # in the page cache for both

echo "kestavon: $kestavon"
if ldd "$kestavon" | grep -q 'libQt6'; then
  echo "  links Qt: FAIL"
  ldd "$kestavon" | grep -E 'libQt6' | sed 's/^/    /'
else
  echo "  links Qt: no ($(ldd "$kestavon" | wc -l) libraries)"
fi

# Median seconds of one command, from hyperfine's JSON.
median() {
  local json="$work/result.json"
  hyperfine -N --style none --warmup "$1" --runs "$2" --export-json "$json" "${@:3}" >/dev/null 2>&1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
}

# The KISS rate compares two commands on a machine whose speed drifts from
# one second to the next (a virtual machine's neighbours): they are timed in
# alternating rounds, and the medians are taken over all rounds.
rounds=8
for round in $(seq "$rounds"); do
  hyperfine -N --style none --warmup 1 --runs 4 --export-json "$work/round$round.json" \
    "cat $work/large.kss" "$kestavon --jsonl /dev/null $work/large.kss" >/dev/null 2>&1
done
read -r cat_time kiss_time < <(python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = [[], []]
for r in range(1, rounds + 1):
    results = json.load(open(f"{work}/round{r}.json"))["results"]
    for i in range(2):
        times[i] += results[i]["times"]
print(statistics.median(times[0]), statistics.median(times[1]))
EOF
)

empty="$(median 5 60 "$kestavon --jsonl /dev/null $work/EMPTY.kss")"
window="$(QT_QPA_PLATFORM=offscreen KESTAVON_QUIT_WHEN_SHOWN=1 median 2 20 "$kestavon")"
bytes="$(stat -c %s "$work/large.kss")"

python3 - "$empty" "$cat_time" "$kiss_time" "$window" "$bytes" <<'EOF'
import sys
empty, cat, kiss, window, size = (float(x) for x in sys.argv[1:])
def verdict(ok): return "ok" if ok else "MISSED"
mb = size / 1e6
ratio = cat / kiss
print(f"  empty capture, --jsonl /dev/null:   {empty * 1000:7.1f} ms   (target <= 12 ms: {verdict(empty <= 0.012)})")
print(f"  cat of {mb:.0f} MB capture:            {cat * 1000:7.1f} ms   {mb / cat:8.0f} MB/s")
print(f"  kestavon --jsonl /dev/null on it:   {kiss * 1000:7.1f} ms   {mb / kiss:8.0f} MB/s")
print(f"  KISS rate / cat rate:               {ratio:7.2f}      (target >= 0.5: {verdict(ratio >= 0.5)})")
print(f"  window start (offscreen), via exec: {window * 1000:7.1f} ms   (target <= 200 ms: {verdict(window <= 0.2)})")
EOF
