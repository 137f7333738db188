#!/usr/bin/env bash
# Unpacks the package into a temporary folder and checks what it holds: the
# file name and dependencies, every file the desktop needs, icons of the size
# their folder says, the manual page, and the installed program itself, which
# must print its version and decode a sample exactly as the built one does,
# and the programs it starts.
set -euo pipefail
folder="$1" version="$2" built="$3" sample="$4"
id=org.example.Kestavon

fail() { echo "$*"; exit 1; }

arch="$(dpkg --print-architecture)"
deb="$folder/kestavon_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; the folder holds: $(ls "$folder")"

depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6network6 libqt6widgets6 qt6-qpa-plugins libc6; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# The long description is one text of several lines, not a CMake list.
description="$(dpkg-deb -f "$deb" Description)"
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no long description: $description"
if grep -q '^ *;' <<<"$description"; then fail "stray list separators in the description: $description"; fi

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

for file in usr/bin/kestavon \
    "usr/share/applications/$id.desktop" \
    "usr/share/mime/packages/$id.xml" \
    "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" \
    usr/share/man/man1/kestavon.1.gz \
    usr/share/doc/kestavon/copyright \
    usr/share/doc/kestavon/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# kestavon starts the window, the live session and the plots as programs of
# their own.
for program in usr/bin/kestavon usr/libexec/kestavon/kestavon-viewer usr/libexec/kestavon/kestavon-live \
    usr/libexec/kestavon/kestavon-plot; do
  [ -x "$root/$program" ] || fail "the package lacks /$program or it is not executable"
done
file "$root/usr/bin/kestavon" | grep -q ', stripped' || fail "/usr/bin/kestavon is not stripped"

for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "the package lacks the ${size} pixel icon"
  file "$png" | grep -qF "PNG image data, $size x $size," || fail "$(file "$png")"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

# The manual page: help2man's options and our sections on files, settings
# and the window's keys.
page="$(zcat "$root/usr/share/man/man1/kestavon.1.gz")"
for text in '.SH FILES' '.SH SETTINGS' 'jsonl' 'XDG_CONFIG_HOME/kestavon/conf.ini' '~/.config/kestavon/conf.ini' 'pictures folder' \
    'WINDOW KEYS' '~/.config/kestavon/kestavon.ini' 'Page Down'; do
  grep -qF -- "$text" <<<"$page" || fail "the manual page lacks: $text"
done

installed="$root/usr/bin/kestavon"
[ "$("$installed" --version)" = "kestavon $version" ] || fail "--version printed: $("$installed" --version)"

expected="$root/expected.jsonl" actual="$root/actual.jsonl"
"$built" --jsonl - "$sample" >"$expected"
"$installed" --jsonl - "$sample" >"$actual"
[ -s "$actual" ] || fail "the installed program wrote nothing"
tail -n 1 "$actual" | grep -q '"sensor_count":[1-9]' || fail "no sensor records: $(tail -n 1 "$actual")"
cmp "$expected" "$actual" || fail "the installed program decodes the sample differently from the built one"
