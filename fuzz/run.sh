#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs one of them for a given time:
#   fuzz/run.sh kiss 600          # also: server_log, decoder, satnogs, archive_input
# The corpus grows in fuzz/corpus-<target>/ (not committed), seeded from
# fuzz/regressions/<target>/. A finding is written as crash-*, leak-* or
# timeout-* in the current folder; copy it into fuzz/regressions/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
target="${1:?usage: fuzz/run.sh kiss|server_log|decoder|satnogs|archive_input SECONDS [libFuzzer options...]}"
seconds="${2:-600}"
shift $(($# >= 2 ? 2 : $#))
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTAVON_FUZZ=ON -DKESTAVON_CORE_ONLY=ON -DKESTAVON_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 2 --target "fuzz_$target" >/dev/null

corpus="$here/corpus-$target"
mkdir -p "$corpus"
exec "$build/fuzz/fuzz_$target" "$corpus" "$here/regressions/$target" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$@"
