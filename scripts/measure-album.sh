#!/usr/bin/env bash
# Checks an album run with the field's meters. Builds ampcon and measureloudness (the preset
# bench), makes five sources of the loudness corpus (scripts/loudness-corpus.sh: speech, music,
# pink noise, drums on a DC offset, plucks against tremolo noise) as 16-bit stereo 44.1 kHz in one
# folder, runs `ampcon /f=in /o=out /g /u=-16 /p=-1` on it, and measures every file before
# and after with libebur128 (tools/MeasureLoudness.cpp) and ffmpeg's ebur128 filter.
#   bash scripts/measure-album.sh [TARGET [CEILING]]      (default: -16 -1)
# Prints a Markdown table, a row per file, then the album: its pooled loudness as libebur128
# measures several files as one programme (ebur128_loudness_global_multiple: the gating blocks of
# all files together, the figure /g aims at), and the five files joined end to end by sox, which
# both meters read (blocks across the joins make it differ a little), then ampcon's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
# shellcheck source=scripts/loudness-corpus.sh
source "$root/scripts/loudness-corpus.sh"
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

# --- the songs: five sources of the loudness corpus -----------------------------------------------
(
  cd src
  make_loudness_sources
  i=1
  for s in speech music pink drums plucktrem; do
    # -t wavpcm: the plain WAVE header most tools write, not sox's extensible one.
    sox "$s.wav" -r 44100 -c 2 -b 16 -e signed-integer -t wavpcm "../in/$i-$s.wav"
    i=$((i + 1))
  done
)

status=0
"$ampcon" /f=in /o=out /g "/u=$target" "/p=$ceiling" /y >run.txt 2>&1 || status=$?

# --- the meters -----------------------------------------------------------------------------------
# Both meters' integrated loudness and true peak, as "I / TP".
figures() { # meter, file
  local i tp
  read -r i tp < <("$1" "$2")
  echo "$i / $tp"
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
    echo "| $name | $(figures libebur128 "$f") | $(figures ffmpeg_meter "$f") | $(figures libebur128 "out/$name") | $(figures ffmpeg_meter "out/$name") |"
  else
    echo "| $name | $(figures libebur128 "$f") | $(figures ffmpeg_meter "$f") | failed | |"
  fi
done
echo "| album, pooled blocks (libebur128) | $(pooled in/*.wav) | | $(pooled out/*.wav) | |"
sox in/*.wav album-in.wav
if compgen -G "out/*.wav" >/dev/null; then
  sox out/*.wav album-out.wav
  echo "| album, joined end to end | $(figures libebur128 album-in.wav) | $(figures ffmpeg_meter album-in.wav) | $(figures libebur128 album-out.wav) | $(figures ffmpeg_meter album-out.wav) |"
fi
echo
echo "ampcon's summary:"
echo
tr '\r' '\n' <run.txt | sed -n '/^file /,$p' | grep -v '^$'
exit "$status"
