#!/usr/bin/env bash
# Installs what a job needs on a fresh Debian machine: the package sets named as arguments, and
# any further packages named alongside them (the benchmark's tools).
#   bash scripts/setup.sh [build|test|package ...] [package ...]
# build: what configuring and building ampcon, ampwin and makesample needs (the main job);
# test: the tests, the sanitizer build and the fuzz target (with the package set, whose build and
# lint the tests check); package: the Debian package and its checks. No set named: build.
# apt-get runs only when a package is missing, and `apt-get update` at most once. No package is
# pinned to one Debian release: the sanitizer runtime is the default clang's (libclang-rt-dev).
set -euo pipefail

build=(cmake g++ make pkg-config libebur128-dev libsndfile1-dev qt6-base-dev)
package=(dpkg-dev lintian groff man-db desktop-file-utils appstream)
test=(
  libgtest-dev googletest
  fonts-dejavu-core fonts-liberation2
  sox xvfb xauth xterm xdotool
  locales
  clang libclang-rt-dev ffmpeg
  parallel rsync
  acl e2fsprogs
  "${package[@]}"
)

packages=()
named_set=false
for arg in "$@"; do
  case "$arg" in
  build) packages+=("${build[@]}") named_set=true ;;
  test) packages+=("${build[@]}" "${test[@]}") named_set=true ;;
  package) packages+=("${build[@]}" "${package[@]}") named_set=true ;;
  *) packages+=("$arg") ;;
  esac
done
$named_set || packages+=("${build[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# apt-get, waiting while another installation holds the package manager's locks (an unattended
# upgrade, a second setup at the same time): dpkg's lock through apt's own timeout, the package
# lists' lock, which that timeout does not cover, by trying again. At most about ten minutes.
apt_get() {
  local out status
  for ((try = 1; ; try++)); do
    status=0
    out=$("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1) || status=$?
    printf '%s\n' "$out"
    ((status == 0)) && return 0
    if ((try >= 60)) || ! grep -q 'Could not get lock\|Unable to lock\|Unable to acquire' <<<"$out"; then
      return "$status"
    fi
    echo "setup: another installation holds the package manager's lock; waiting"
    sleep 10
  done
}

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the locale tests of the console program.
if [[ " ${packages[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
