#!/usr/bin/env bash
# A throwaway PostgreSQL server for one test run: a cluster made by initdb in
# a new folder under /tmp, reached only through a Unix socket in that folder
# (no TCP port at all), stopped and removed by `stop`.
#
#   postgres_server.sh start ADDRESS_FILE   makes and starts it; writes its
#                                           address (a postgresql:// URI) to
#                                           ADDRESS_FILE
#   postgres_server.sh stop ADDRESS_FILE    stops it and removes its folder
#   postgres_server.sh halt ADDRESS_FILE    stops it as a crash or an outage
#                                           would, keeping its data
#   postgres_server.sh resume ADDRESS_FILE  starts a halted one again
#
# initdb and the server refuse to run as root, so as root they run as the
# `postgres` user that Debian's server package makes. Local connections are
# trusted: the socket's folder is the server's own, mode 0700 but for the
# test's user. Every other role logs in with its password, so that a test can
# give a wrong one.
set -euo pipefail

action="${1:-}"
address_file="${2:-}"
if [[ -z "$action" || -z "$address_file" ]]; then
  echo "usage: $0 start|stop|halt|resume ADDRESS_FILE" >&2
  exit 2
fi

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
  [[ -x "$candidate/initdb" ]] && bindir="$candidate"
done
if [[ -z "$bindir" ]]; then
  echo "no PostgreSQL server found under /usr/lib/postgresql (install postgresql-15)" >&2
  exit 1
fi

as_server_user() {
  if [[ "$(id -u)" -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start_server() {
  as_server_user "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$1' -c fsync=off -c max_connections=60" \
    start >/dev/null ||
    { cat "$1/server.log" >&2; exit 1; }
}

folder_of() {
  sed -n 's/.*[?&]host=\([^&]*\).*/\1/p' "$address_file"
}

case "$action" in
  start)
    if [[ -f "$address_file" ]]; then
      # A run that died before its stop left a server behind: end it first.
      "$0" stop "$address_file" || true
    fi
    # A short path: a Unix socket's path has room for about 100 bytes.
    folder="$(mktemp -d /tmp/kestavon-pg-XXXXXX)"
    if [[ "$(id -u)" -eq 0 ]]; then
      chown postgres: "$folder"
    fi
    as_server_user "$bindir/initdb" -D "$folder/data" -U kestavon --auth=trust \
      --encoding=UTF8 --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 ||
      { cat "$folder/initdb.log" >&2; exit 1; }
    printf 'local all kestavon trust\nlocal all all scram-sha-256\n' >"$folder/data/pg_hba.conf"
    start_server "$folder"
    mkdir -p "$(dirname "$address_file")"
    printf 'postgresql:///postgres?host=%s&user=kestavon\n' "$folder" >"$address_file"
    ;;
  stop)
    [[ -f "$address_file" ]] || exit 0
    folder="$(folder_of)"
    rm -f "$address_file"
    if [[ "$folder" == /tmp/kestavon-pg-* && -d "$folder" ]]; then
      as_server_user "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
      rm -rf "$folder"
    fi
    ;;
  halt | resume)
    folder="$(folder_of)"
    [[ "$folder" == /tmp/kestavon-pg-* && -d "$folder" ]] || { echo "no test server at $address_file" >&2; exit 1; }
    if [[ "$action" == halt ]]; then
      as_server_user "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null
    else
      start_server "$folder"
    fi
    ;;
  *)
    echo "usage: $0 start|stop|halt|resume ADDRESS_FILE" >&2
    exit 2
    ;;
esac
