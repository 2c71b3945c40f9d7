#!/usr/bin/env bash
# Runs the installed ampcon on a generated recording in both modes and checks the outputs with
# soxi: exit code 0, a WAVE file with the input's channels, rate and length.
#   installed_ampcon.sh PREFIX MAKESAMPLE
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need soxi sox
prefix=$1 makesample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$makesample" "$work/in put.wav" 2 >/dev/null
frames=$(soxi -s "$work/in put.wav")

check() { # output, expected encoding, expected bits
  local out=$1
  [[ $(soxi -t "$out") == wav ]]
  [[ $(soxi -c "$out") == 2 ]]
  [[ $(soxi -r "$out") == 44100 ]]
  [[ $(soxi -s "$out") == "$frames" ]]
  [[ $(soxi -e "$out") == "$2" ]]
  [[ $(soxi -b "$out") == "$3" ]]
}

run() { # output, options...
  local out=$1
  shift
  if ! "$prefix/bin/ampcon" "/i=$work/in put.wav" "/o=$out" "$@" >"$work/log" 2>&1; then
    cat "$work/log"
    exit 1
  fi
}

run "$work/auto.wav" /a=-6 /m=-1 /y
check "$work/auto.wav" "Signed Integer PCM" 16
run "$work/manual.wav" /b=5 /l=0.9 /t=f
check "$work/manual.wav" "Floating Point PCM" 32
echo "installed ampcon: $frames frames boosted in both modes"
