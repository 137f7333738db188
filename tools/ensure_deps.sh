#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks. Safe to run again: it installs nothing that is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-svg-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  libsqlite3-dev sqlite3
  # The shared archive: libpq to build, a server for the tests to start.
  libpq-dev postgresql-15
  clang libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core fontconfig
  locales-all
  direwolf iproute2
  desktop-file-utils shared-mime-info appstream libxml2-utils help2man
  dpkg-dev fakeroot file lintian
  hyperfine
  # Plays the password database in the tests of a user without HOME.
  libnss-wrapper
  # Makes a certificate the system does not vouch for, in the forwarding tests.
  openssl
  # Only the benches' yardstick links it (the same lines drawn by Qt Charts);
  # the programs draw their own charts.
  qt6-charts-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages and not root: run as root or install them first." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
