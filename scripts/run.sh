#!/usr/bin/env bash
# Set up a fresh Debian machine, build ampcon, ampwin and makesample (the preset release, into
# build/bin), and boost a recording in automatic mode.
#   bash scripts/run.sh [input.wav]
# Without an input, a few seconds of a generated tune (16-bit stereo) are boosted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh build
# The main job needs neither the tests nor warnings as errors (a newer compiler may warn anew). A
# build/ that is configured already (by the test command, say) is built as it is: configured anew
# with other settings, it would be built again from scratch.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake --preset release -DAMPLIVA_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
fi
cmake --build --preset release -j"$(nproc)" --target ampcon ampwin makesample

if [[ $# -ge 1 ]]; then
  input="$(realpath "$1")"
  output="${input%.*}-boosted.wav"
else
  mkdir -p sample
  input="$root/sample/tune.wav"
  output="$root/sample/tune-boosted.wav"
  [[ -f "$input" ]] || build/bin/makesample "$input" 6
fi

build/bin/ampcon "/i=$input" "/o=$output" /a=-6 /m=-1 /y
echo "Boosted file: $output"
