#!/usr/bin/env bash
# The window's class (WM_CLASS), as an X server sees it, is the one the
# desktop entry names in StartupWMClass, so the desktop ties the running
# window to its menu entry and icon. Run under xvfb-run.
set -euo pipefail
viewer="$1" entry="$2"
wanted="$(sed -n 's/^StartupWMClass=//p' "$entry")"
[ -n "$wanted" ] || { echo "$entry has no StartupWMClass"; exit 1; }

home="$(mktemp -d)"
QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/.config" "$viewer" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
classes=""
for _ in $(seq 100); do
  classes="$(xwininfo -root -tree | grep -F '"Kestavon Telemetry Decoder' || true)"
  [ -n "$classes" ] && break
  sleep 0.1
done
[ -n "$classes" ] || { echo "no window appeared"; exit 1; }
# xwininfo shows each window's ("instance" "class").
class="$(sed -n 's/.*("[^"]*" "\([^"]*\)").*/\1/p' <<<"$classes" | head -n 1)"
[ "$class" = "$wanted" ] || { echo "window class '$class', StartupWMClass '$wanted'"; exit 1; }
