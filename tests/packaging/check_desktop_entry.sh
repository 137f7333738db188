#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors or warnings
# (hints are shown but allowed) and opens capture files with the installed
# program, in one main category.
set -euo pipefail
validate="$1" entry="$2"

report="$("$validate" "$entry" 2>&1)" || { echo "$report"; exit 1; }
[ -z "$report" ] || echo "$report"
if grep -E ': (error|warning):' <<<"$report"; then exit 1; fi

expect() {
  grep -qxF "$1" "$entry" || { echo "$entry lacks the line: $1"; exit 1; }
}
expect 'Exec=kestavon %F'
expect 'Categories=Science;Astronomy;DataVisualization;'
expect 'StartupWMClass=kestavon'
expect 'MimeType=application/x-kestavon-kiss;'
expect 'Icon=org.example.Kestavon'
