#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a fresh Debian machine, and any
# further packages named as arguments (the benchmark's tools).
#   bash scripts/setup.sh [package ...]
# apt-get runs only when a package is missing, and `apt-get update` at most once.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libebur128-dev
  libgtest-dev googletest
  qt6-base-dev fonts-dejavu-core fonts-liberation2
  sox xvfb xauth xterm
  locales
  dpkg-dev lintian groff man-db desktop-file-utils appstream xdotool
  clang libclang-rt-14-dev ffmpeg
  parallel rsync
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the locale tests of the console program.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
