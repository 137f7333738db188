#!/usr/bin/env bash
# Installs what is missing, builds, and starts the decoder with the given
# arguments, for example:  ./run.sh samples/pass1.kss  (the window)
# or:  ./run.sh --jsonl - samples/pass1.kss  (headless)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/ensure_deps.sh" >&2
cmake -S "$here" -B "$here/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
cmake --build "$here/build-run" --target kestavon kestavon-viewer kestavon-live kestavon-plot >&2
exec "$here/build-run/src/app/kestavon" "$@"
