#!/usr/bin/env bash
# measureloudness reads the figures that BS.1770 fixes for a sine: a 997 Hz sine at 0 dBFS in one
# front channel is -3.01 LUFS, in both channels of a stereo file 0 LUFS, in a surround channel
# 1.5 LU louder (weight 1.41), in the LFE channel nothing, and in any channel of another layout
# as in a front one. Each tone here is at -20 dBFS, in every sample type the tool reads.
#   measureloudness.sh MEASURELOUDNESS
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/../../packaging/tests/need.sh"
need sox sox
meter=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same dither every run.
export SOX_OPTS=-R
sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/tone.wav" synth 10 sine 997 gain -20

failures=0 total=0
# Columns: sample type (sox options), channels as sox's remix places the tone, integrated LUFS.
cases=(
  "-e signed-integer -b 16|1|-23.01"
  "-e signed-integer -b 16|1 1|-20.00"
  "-e signed-integer -b 24|1 1|-20.00"
  "-e signed-integer -b 32|1 0|-23.01"
  "-e floating-point -b 32|0 1|-23.01"
  "-e unsigned-integer -b 8|1|-23.01"
  "-e signed-integer -b 16|0 0 1 0 0|-23.01"
  "-e signed-integer -b 16|0 0 0 1 0|-21.52"
  "-e signed-integer -b 16|0 0 0 0 1 0|-21.52"
  "-e signed-integer -b 16|0 0 0 1 0 0|-inf"
  "-e signed-integer -b 16|0 0 0 1|-23.01"
  "-e signed-integer -b 16|0 0 0 0 0 0 1 0|-23.01"
)
for case in "${cases[@]}"; do
  IFS='|' read -r type remix want <<<"$case"
  read -r -a type_words <<<"$type"
  read -r -a remix_words <<<"$remix"
  file="$work/case.wav"
  sox "$work/tone.wav" "${type_words[@]}" -t wavpcm "$file" remix "${remix_words[@]}"
  got=$("$meter" "$file")
  total=$((total + 1))
  # 8-bit samples carry sox's dither, a step of -42 dBFS; the others must meet the loudness to
  # 0.02 LU and the peaks to 0.1 dB.
  tolerance=0.02 peak_tolerance=0.1
  [[ $type == *"-b 8" ]] && tolerance=0.1 peak_tolerance=1.5
  if ! awk -v want="$want" -v tol="$tolerance" -v ptol="$peak_tolerance" '
      /^integrated/ { i = $2 } /^true peak/ { tp = $3 } /^sample peak/ { sp = $3 }
      END {
        if (want == "-inf") exit !(i == "-inf")
        # The tone peaks at -20 dBFS, and so do its true and sample peaks.
        d = i - want; if (d < 0) d = -d
        t = tp + 20; if (t < 0) t = -t
        s = sp + 20; if (s < 0) s = -s
        exit !(d <= tol && t <= ptol && s <= ptol)
      }' <<<"$got"; then
    failures=$((failures + 1))
    echo "FAIL: $type, channels $remix: want integrated $want LUFS, got:"
    echo "$got"
  fi
done
echo "measureloudness: $((total - failures)) of $total tones as expected"
((failures == 0))
