#!/usr/bin/env bash
# The tests leave the files of the user who runs them alone and do not depend
# on them: a few tests that start each of the programs run here under ctest,
# as a user who has used the program would run them, with a home that holds
# settings with "Keep every batch in the archive" on, a limits file that puts
# every record in red, a conf.ini and an archive. They must pass, and that
# home must come out as it went in, byte for byte, with nothing added.
#   check_users_files_kept.sh CTEST BUILD_DIR KESTAVON SAMPLE TEST_REGEX COUNT
set -euo pipefail
ctest="$1" build="$2" kestavon="$3" sample="$4" tests="$5" count="$6"

user="$(mktemp -d)"
trap 'rm -rf "$user"' EXIT
home="$user/home"
config="$home/.config/kestavon"
data="$home/.local/share/kestavon"
mkdir -p "$config" "$data" "$home/Pictures" "$user/runtime"
chmod 700 "$user/runtime"

cat >"$config/kestavon.ini" <<'EOF'
[archive]
keep=true
station=USER-STATION

[files]
lastFolder=/nonexistent/captures
EOF
printf 'IMAGE_PATH=%s\nSCREENSHOT=1\n' "$home/Pictures" >"$config/conf.ini"
for channel in $(seq 0 23); do
  echo "$channel - - -1000000 -999999"
done >"$config/limits.conf"
"$kestavon" archive add --archive "$data/archive.sqlite" "$sample" >/dev/null 2>&1

# Every file and folder of the user's (the home and the session's runtime
# folder): name, type, size, mode, modification time and contents.
inventory() {
  local folder
  for folder in "$home" "$user/runtime"; do
    (cd "$folder" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
  done
}
before="$(inventory)"

log="$user/ctest.txt"
# The tests' own home is in use by the run this check is part of: it is not
# made afresh here (-FS).
status=0
env -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$user/runtime" \
  "$ctest" --test-dir "$build" -R "$tests" -FS test_home --output-on-failure >"$log" 2>&1 || status=$?
after="$(inventory)"

if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "FAIL: the tests failed in a home that holds a user's files"
fi
if ! grep -q "tests passed, 0 tests failed out of $count\$" "$log"; then
  grep 'tests passed' "$log" || true
  echo "FAIL: expected $count tests to run and pass"
  status=1
fi
if [ "$before" != "$after" ]; then
  echo "FAIL: the tests changed the user's files:"
  diff <(echo "$before") <(echo "$after") || true
  status=1
fi
[ "$status" -eq 0 ] && echo "the user's files are as they were; $count tests passed"
exit "$status"
