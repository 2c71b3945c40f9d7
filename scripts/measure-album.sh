#!/usr/bin/env bash
# Checks an album run with the field's meters. Builds ampcon and measureloudness (the preset
# bench), makes five songs of the loudness corpus's kinds (speech, plucked chords with tremolo and
# echo, pink noise, drums on a DC offset, plucks against tremolo noise) as 16-bit stereo 44.1 kHz
# in one folder, runs `ampcon /f=in /o=out /g /u=-16 /p=-1` on it, and measures every file before
# and after with libebur128 (tools/MeasureLoudness.cpp) and ffmpeg's ebur128 filter.
#   bash scripts/measure-album.sh [TARGET [CEILING]]      (default: -16 -1)
# Prints a Markdown table, a row per file, then the album: its pooled loudness as libebur128
# measures several files as one programme (ebur128_loudness_global_multiple: the gating blocks of
# all files together, the figure /g aims at), and the five files joined end to end by sox, which
# both meters read (blocks across the joins make it differ a little), then ampcon's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
target="${1:--16}" ceiling="${2:--1}"
bash scripts/setup.sh build ffmpeg sox espeak-ng python3
cmake --preset bench >/dev/null
cmake --build --preset bench -j"${AMPLIVA_JOBS:-$(nproc)}" --target ampcon measureloudness >/dev/null
ampcon="$root/build-bench/bin/ampcon"
meter="$root/build-bench/bin/measureloudness"
scratch="$(mktemp -d /dev/shm/ampliva-album-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir src in
export SOX_OPTS=-R

# --- the songs ------------------------------------------------------------------------------------
(
  cd src
  espeak-ng -s 150 -w speech-raw.wav "Ampliva raises the loudness of recorded audio. Every sample \
passes through one smooth curve, and the peaks stay under the ceiling. Podcasts, streaming \
services and broadcasters each ask for a loudness of their own."
  sox speech-raw.wav -r 48000 -e floating-point -b 32 speech.wav gain -n -6
  for n in 0 1 2 3; do
    sox -n -r 48000 -e floating-point -b 32 -c 4 "chord-$n.wav" synth 4 \
      pluck "C$((3 + n % 2))" pluck E3 pluck G3 pluck C4 remix 1,3 2,4 gain "-$((n * 4))"
  done
  sox chord-*.wav music-dry.wav
  sox music-dry.wav music.wav tremolo 5 30 echo 0.8 0.8 150 0.35 gain -n -3
  sox -n -r 48000 -e floating-point -b 32 -c 2 pink.wav synth 20 pinknoise gain -n -20
  sox -n -r 48000 -e floating-point -b 32 -c 1 kick.wav synth 0.5 sine 60-40 fade q 0.005 0.5 0.45
  sox -n -r 48000 -e floating-point -b 32 -c 1 hat.wav synth 0.5 whitenoise fade q 0.001 0.5 0.48 gain -12
  sox -m kick.wav hat.wav beat.wav
  sox beat.wav beat8.wav repeat 7
  sox beat8.wav drums.wav dcshift 0.25 gain -n -1
  sox -n -r 48000 -e floating-point -b 32 -c 2 plucks.wav synth 5 pluck C3 pluck E3 gain -n -2
  sox -n -r 48000 -e floating-point -b 32 -c 2 trem.wav synth 5 pinknoise tremolo 4 90 gain -n -8
  sox plucks.wav trem.wav plucks.wav trem.wav plucktrem.wav
  i=1
  for s in speech music pink drums plucktrem; do
    # -t wavpcm: the plain WAVE header most tools write, not sox's extensible one.
    sox "$s.wav" -r 44100 -c 2 -b 16 -e signed-integer -t wavpcm "../in/$i-$s.wav"
    i=$((i + 1))
  done
)

status=0
"$ampcon" /f=in /o=out /g "/u=$target" "/p=$ceiling" /y >run.txt 2>&1 || status=$?

# --- the meters -------------------------------------------------------------------------------------
ffmpeg_meter() {
  ffmpeg -nostats -nostdin -i "$1" -af ebur128=peak=true -f null - 2>&1 | tail -n 12 |
    awk '/ I:/ { i = $2 } /Peak:/ { p = $2 } END { printf "%s / %s", i, p }'
}
lib_meter() {
  "$meter" "$1" | awk '/^integrated/ { i = $2 } /^true peak/ { p = $3 } END { printf "%s / %s", i, p }'
}
# libebur128's loudness of several 16-bit files as one programme.
pooled() {
  python3 - "$@" <<'PY'
import array, ctypes, ctypes.util, sys, wave
lib = ctypes.CDLL(ctypes.util.find_library("ebur128") or "libebur128.so.1")
lib.ebur128_init.restype = ctypes.c_void_p
lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
lib.ebur128_add_frames_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
lib.ebur128_loudness_global_multiple.argtypes = [
    ctypes.POINTER(ctypes.c_void_p), ctypes.c_size_t, ctypes.POINTER(ctypes.c_double)]
states = []
for name in sys.argv[1:]:
    with wave.open(name) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
        state = lib.ebur128_init(w.getnchannels(), w.getframerate(), 5)  # EBUR128_MODE_I
        lib.ebur128_add_frames_short(state, samples.buffer_info()[0], w.getnframes())
        states.append(state)
result = ctypes.c_double()
lib.ebur128_loudness_global_multiple((ctypes.c_void_p * len(states))(*states), len(states),
                                     ctypes.byref(result))
print(f"{result.value:.2f}")
PY
}

echo "ampcon album run against ffmpeg's ebur128 and libebur128, $(date -u '+%Y-%m-%d %H:%M UTC')," \
  "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "command: ampcon /f=in /o=out /g /u=$target /p=$ceiling /y (exit code $status)"
echo
echo "| file | before: libebur128 I / TP | before: ffmpeg I / TP | after: libebur128 I / TP | after: ffmpeg I / TP |"
echo "|---|---|---|---|---|"
for f in in/*.wav; do
  name="${f#in/}"
  if [[ -f out/$name ]]; then
    echo "| $name | $(lib_meter "$f") | $(ffmpeg_meter "$f") | $(lib_meter "out/$name") | $(ffmpeg_meter "out/$name") |"
  else
    echo "| $name | $(lib_meter "$f") | $(ffmpeg_meter "$f") | failed | |"
  fi
done
echo "| album, pooled blocks (libebur128) | $(pooled in/*.wav) | | $(pooled out/*.wav) | |"
sox in/*.wav album-in.wav
if compgen -G "out/*.wav" >/dev/null; then
  sox out/*.wav album-out.wav
  echo "| album, joined end to end | $(lib_meter album-in.wav) | $(ffmpeg_meter album-in.wav) | $(lib_meter album-out.wav) | $(ffmpeg_meter album-out.wav) |"
fi
echo
echo "ampcon's summary:"
echo
tr '\r' '\n' <run.txt | sed -n '/^file /,$p' | grep -v '^$'
exit "$status"
