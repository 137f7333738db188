#!/usr/bin/env bash
# The file type is well-formed, is accepted by update-mime-database, claims
# *.kss and nothing else (server logs stay text files), and is the type the
# desktop entry and the AppStream metadata name.
set -euo pipefail
mime_xml="$1" entry="$2" metainfo="$3"
type=application/x-kestavon-kiss

xmllint --noout "$mime_xml"

database="$(mktemp -d)"
trap 'rm -rf "$database"' EXIT
mkdir "$database/packages"
cp "$mime_xml" "$database/packages/org.example.Kestavon.xml"
update-mime-database "$database"

globs="$(grep -F ":$type:" "$database/globs2" || true)"
if [ "$(cut -d: -f3 <<<"$globs")" != '*.kss' ]; then
  echo "globs of $type: expected only *.kss, found:"
  echo "$globs"
  exit 1
fi
grep -qxF "MimeType=$type;" "$entry" || { echo "$entry does not name $type"; exit 1; }
grep -qF "<mediatype>$type</mediatype>" "$metainfo" || { echo "$metainfo does not name $type"; exit 1; }
