#!/usr/bin/env bash
# Checks ampcon's loudness mode with the field's meters. Builds ampcon and measureloudness (the
# preset bench), makes a small corpus in a scratch folder (speech from espeak-ng, chords and plucks
# from sox with tremolo, echo and loud and quiet passages, pink and white noise), as 8-, 16-, 24-
# and 32-bit integer and float, mono and stereo, 44.1 and 48 kHz, runs ampcon on each input for
# the platforms' targets (-14/-1, -16/-1, -23/-1, -24/-2 LUFS/dBTP) and measures every output with
# ffmpeg's ebur128 filter and with libebur128 (tools/MeasureLoudness.cpp).
#   bash scripts/measure-loudness.sh
# Prints a Markdown table, one row per input and target: both meters' integrated loudness and
# true peak, whether both put the output within 0.1 LU of the target and at or under the ceiling
# with the input's sample rate, channels and sample type, and the factors ampcon chose. A target
# that ampcon refuses (out of its reach) is a row of its own with the error line. The exit code is
# 1 when an output misses its target or a tool fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/setup.sh build ffmpeg sox espeak-ng
cmake --preset bench >/dev/null
cmake --build --preset bench -j"${AMPLIVA_JOBS:-$(nproc)}" --target ampcon measureloudness >/dev/null
ampcon="$root/build-bench/bin/ampcon"
meter="$root/build-bench/bin/measureloudness"
scratch="$(mktemp -d /dev/shm/ampliva-loudness-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# sox seeds its noise and dither the same way every time, so a table can be compared with the last.
export SOX_OPTS=-R

# --- sources: 48 kHz float, about 20 s each -------------------------------------------------------
echo "measure-loudness: making the corpus in $scratch" >&2
espeak-ng -s 150 -w speech-raw.wav "Ampliva raises the loudness of recorded audio. \
Every sample passes through one smooth curve, and the peaks stay under the ceiling. \
Podcasts, streaming services and broadcasters each ask for a loudness of their own. \
A second meter checks the result: if both agree, the file is ready to publish. \
Quiet words and loud words alike end up where the listener expects them."
# Speech a little quiet, as a microphone often gives it.
sox speech-raw.wav -r 48000 -e floating-point -b 32 speech.wav gain -n -6

# Four chords of plucked strings, each at another level, with tremolo and echo: music with a
# loudness range.
chord=0
for notes_gain in "C3 E3 G3 C4:-4" "A2 C3 E3 A3:-18" "F2 A2 C3 F3:-10" "G2 B2 D3 G3:-24" \
  "C3 E3 G3 C4:-6"; do
  read -r -a notes <<<"${notes_gain%%:*}"
  chord=$((chord + 1))
  sox -n -r 48000 -e floating-point -b 32 -c 4 "chord-$chord.wav" synth 4 \
    pluck "${notes[0]}" pluck "${notes[1]}" pluck "${notes[2]}" pluck "${notes[3]}" \
    remix 1,2 3,4 gain -n "${notes_gain##*:}"
done
sox chord-*.wav music-dry.wav
sox music-dry.wav music.wav tremolo 5 30 echo 0.8 0.8 150 0.35 gain -n -3

sox -n -r 48000 -e floating-point -b 32 -c 2 pink.wav synth 20 pinknoise gain -n -20
sox -n -r 48000 -e floating-point -b 32 -c 2 white.wav synth 20 whitenoise gain -n -28

# --- the inputs: source, bits (8, 16, 24, 32 integer; f float), channels, rate ---------------------
# ampcon reads the plain WAVE header only: -t wavpcm keeps sox from writing the extensible one.
inputs=(
  "speech 16 1 44100" "speech 24 2 48000" "speech f 1 48000" "speech 8 1 44100"
  "music 16 2 44100" "music 24 2 48000" "music f 2 44100" "music 32 1 48000" "music 8 2 48000"
  "pink 16 2 48000" "pink 24 1 44100" "white f 1 44100"
)
targets=("-14 -1" "-16 -1" "-23 -1" "-24 -2")

label() { # source bits channels rate
  local type="$2-bit" layout=stereo
  [[ $2 == f ]] && type=float
  [[ $3 == 1 ]] && layout=mono
  echo "$1 $type $layout $(awk -v r="$4" 'BEGIN { printf "%g", r / 1000 }') kHz"
}

# libebur128's integrated loudness and true peak of a file: "I TP".
libebur128() {
  "$meter" "$1" | awk '/^integrated/ { i = $2 } /^true peak/ { tp = $3 } END { print i, tp }'
}

# ffmpeg's integrated loudness and true peak, from the summary that ebur128 prints at the end.
ffmpeg_meter() {
  ffmpeg -nostats -nostdin -i "$1" -af ebur128=peak=true -f null - 2>&1 | tail -n 12 |
    awk '/^ *I:/ { i = $2 } /^ *Peak:/ { tp = $2 } END { print i, tp }'
}

# What a meter's figures miss: "loudness" when the integrated loudness is not within 0.1 LU of the
# target, "true peak" when the true peak passes the ceiling; nothing when on target.
judge() { # integrated, true peak, target, ceiling
  awk -v i="$1" -v tp="$2" -v t="$3" -v p="$4" 'BEGIN {
    why = ""
    if (i == "" || i == "-inf" || i - t > 0.1 + 1e-9 || t - i > 0.1 + 1e-9) why = "loudness"
    if (tp == "" || (tp != "-inf" && tp > p + 1e-9)) why = why (why == "" ? "" : ", ") "true peak"
    print why
  }'
}

# Sample rate, channels, bits and encoding, for the check that the output keeps them.
# soxi warns that a 16-byte float format chunk lacks cbSize: ampcon writes it so on purpose.
format_of() { { soxi -r "$1" && soxi -c "$1" && soxi -b "$1" && soxi -e "$1"; } 2>/dev/null; }

rows=() missed=0 refused=0 leftover=0 checked=0 ff_ok=0 lib_ok=0
for input in "${inputs[@]}"; do
  read -r source bits channels rate <<<"$input"
  in="in-$source-$bits-$channels-$rate.wav"
  encoding=(-e signed-integer -b "$bits")
  [[ $bits == 8 ]] && encoding=(-e unsigned-integer -b 8)
  [[ $bits == f ]] && encoding=(-e floating-point -b 32)
  sox "$source.wav" -r "$rate" -c "$channels" "${encoding[@]}" -t wavpcm "$in"
  read -r in_i in_tp < <(libebur128 "$in")
  name="$(label "$source" "$bits" "$channels" "$rate") ($in_i LUFS, $in_tp dBTP)"
  for target in "${targets[@]}"; do
    read -r t p <<<"$target"
    out="out-${in#in-}"
    out="${out%.wav}-$t$p.wav"
    log="${out%.wav}.log"
    if ! "$ampcon" "/i=$in" "/o=$out" "/u=$t" "/p=$p" /y </dev/null >"$log" 2>&1; then
      error=$(tr '\r' '\n' <"$log" | grep -m 1 '\*ERROR\*' || tail -n 1 "$log")
      note="refused: ${error//|/\\|}"
      if [[ -e $out ]]; then
        note+=" (and left a file at the output name)"
        leftover=$((leftover + 1))
      fi
      refused=$((refused + 1))
      rows+=("| $name | $t / $p | | | | | refused | $note |")
      continue
    fi
    read -r ff_i ff_tp < <(ffmpeg_meter "$out")
    read -r lib_i lib_tp < <(libebur128 "$out")
    factors=$(tr '\r' '\n' <"$log" |
      sed -n 's/^.*Boost factor: *\([^ |]*\) *| *Limit factor: *\([^ ]*\).*$/B \1, L \2/p' |
      tail -n 1)
    ff_why=$(judge "$ff_i" "$ff_tp" "$t" "$p")
    lib_why=$(judge "$lib_i" "$lib_tp" "$t" "$p")
    [[ -z $ff_why ]] && ff_ok=$((ff_ok + 1))
    [[ -z $lib_why ]] && lib_ok=$((lib_ok + 1))
    verdict=yes
    if [[ -n $ff_why$lib_why ]]; then
      verdict="no (${ff_why:+ffmpeg: $ff_why}${ff_why:+${lib_why:+; }}${lib_why:+libebur128: $lib_why})"
    fi
    if [[ $(format_of "$in") != "$(format_of "$out")" ]]; then
      verdict="no (format $(format_of "$out" | paste -sd' '))"
    fi
    [[ $verdict == yes ]] || missed=$((missed + 1))
    checked=$((checked + 1))
    rows+=("| $name | $t / $p | $ff_i | $ff_tp | $lib_i | $lib_tp | $verdict | ${factors:-?} |")
  done
done

commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo '?')
echo "ampcon loudness mode against ffmpeg's ebur128 and libebur128," \
  "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit"
echo "tools: $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3)," \
  "libebur128 $(pkg-config --modversion libebur128), $(espeak-ng --version | cut -d: -f1)," \
  "$(sox --version 2>&1 | sed 's/^.*: *//')"
echo "input: source, sample type, layout, rate (integrated loudness and true peak by libebur128);"
echo "target: LUFS / dBTP; meters: integrated LUFS, true peak dBTP"
echo
echo "| input | target | ffmpeg I | ffmpeg TP | libebur128 I | libebur128 TP" \
  "| within ±0.1 LU and TP ≤ ceiling | ampcon's factors |"
echo "|---|---|---:|---:|---:|---:|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "$((checked - missed)) of $checked outputs on target by both meters" \
  "(ffmpeg: $ff_ok, libebur128: $lib_ok); $refused run(s) refused by ampcon," \
  "$leftover of them with a file left at the output name."
((missed == 0 && leftover == 0))
