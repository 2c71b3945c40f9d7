#!/usr/bin/env bash
# Writes the fuzz target's seed corpus: the byte builders' files (makeseeds), and short files
# made by sox and ffmpeg in every format they write, with the chunks they add (LIST, fact,
# extensible format chunks). Also writes the regression inputs of earlier faults.
#   make-seeds.sh MAKESEEDS SEED_DIR REGRESSION_DIR
set -euo pipefail
makeseeds="$1" seeds="$2" regression="$3"
rm -rf "$seeds" "$regression"
mkdir -p "$seeds" "$regression"
"$makeseeds" "$seeds" "$regression"

synth=(synth 0.02 sine 300-3000 vol 0.9)
sox -q -n -r 8000 -c 1 -b 8 -e unsigned-integer "$seeds/sox-u8.wav" "${synth[@]}"
sox -q -n -r 8000 -c 2 -b 16 "$seeds/sox-s16.wav" "${synth[@]}"
sox -q -n -r 8000 -c 2 -b 24 "$seeds/sox-s24.wav" "${synth[@]}"
sox -q -n -r 8000 -c 1 -b 32 "$seeds/sox-s32.wav" "${synth[@]}"
sox -q -n -r 8000 -c 1 -b 32 -e floating-point "$seeds/sox-f32.wav" "${synth[@]}"
sox -q -n -r 8000 -c 3 -b 16 "$seeds/sox-s16-3ch.wav" "${synth[@]}"

for codec in pcm_u8 pcm_s16le pcm_s24le pcm_s32le pcm_f32le; do
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.02" \
    -ac 2 -c:a "$codec" -metadata title=seed -y "$seeds/ffmpeg-$codec.wav"
done
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.02" \
  -c:a pcm_s24le -rf64 auto -write_bext 1 -y "$seeds/ffmpeg-s24-bext.wav"
