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
# shellcheck source=scripts/loudness-corpus.sh
source "$root/scripts/loudness-corpus.sh"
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
make_loudness_sources

# --- the inputs: source, bits (8, 16, 24, 32 integer; f float), channels, rate ---------------------
# ampcon reads the plain WAVE header only: -t wavpcm keeps sox from writing the extensible one.
inputs=(
  "speech 16 1 44100" "speech 24 2 48000" "speech f 1 48000" "speech 8 1 44100"
  "music 16 2 44100" "music 24 2 48000" "music f 2 44100" "music 32 1 48000" "music 8 2 48000"
  "pink 16 2 48000" "pink 24 1 44100" "white f 1 44100"
  "speechquiet f 1 48000" "speechlow 8 1 22050" "drums 16 1 44100" "plucktrem 16 2 44100"
)
targets=("-14 -1" "-16 -1" "-23 -1" "-24 -2")
# Targets of some inputs besides the platforms': loud ones that need the curve's bend, the issue
# targets of 8-bit quiet speech, and those near a limited signal's reach.
declare -A more_targets=(
  ["music 16 2 44100"]="-9 -1:-12 -1"
  ["pink 16 2 48000"]="-10 -1"
  ["speechquiet f 1 48000"]="-12 -1"
  ["speechlow 8 1 22050"]="-26 -2:-20 -2:-18 -1"
  ["drums 16 1 44100"]="-9 -1:-6 -1"
  ["plucktrem 16 2 44100"]="-19.1 -1:-12 -1"
)

label() { # source bits channels rate
  local type="$2-bit" layout=stereo
  [[ $2 == f ]] && type=float
  [[ $3 == 1 ]] && layout=mono
  echo "$1 $type $layout $(awk -v r="$4" 'BEGIN { printf "%g", r / 1000 }') kHz"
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

rows=() missed=0 refused=0 leftover=0 checked=0 ff_ok=0 lib_ok=0 one_write=0
for input in "${inputs[@]}"; do
  read -r source bits channels rate <<<"$input"
  in="in-$source-$bits-$channels-$rate.wav"
  encoding=(-e signed-integer -b "$bits")
  [[ $bits == 8 ]] && encoding=(-e unsigned-integer -b 8)
  [[ $bits == f ]] && encoding=(-e floating-point -b 32)
  sox "$source.wav" -r "$rate" -c "$channels" "${encoding[@]}" -t wavpcm "$in"
  read -r in_i in_tp < <(libebur128 "$in")
  name="$(label "$source" "$bits" "$channels" "$rate") ($in_i LUFS, $in_tp dBTP)"
  input_targets=("${targets[@]}")
  if [[ -n ${more_targets[$input]:-} ]]; then
    IFS=: read -r -a extra <<<"${more_targets[$input]}"
    input_targets+=("${extra[@]}")
  fi
  for target in "${input_targets[@]}"; do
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
      # A maximum named as out of reach is reached when asked for.
      most=$(sed -n 's/^.*out of reach: at most \(-\?[0-9.]*\) LUFS.*$/\1/p' <"$log" | head -n 1)
      if [[ -n $most ]]; then
        retry="${out%.wav}-most.wav"
        if "$ampcon" "/i=$in" "/o=$retry" "/u=$most" "/p=$p" /y </dev/null >"$log.most" 2>&1; then
          read -r lib_i lib_tp < <(libebur128 "$retry")
          read -r ff_i ff_tp < <(ffmpeg_meter "$retry")
          why=$(judge "$lib_i" "$lib_tp" "$most" "$p")$(judge "$ff_i" "$ff_tp" "$most" "$p")
          note+="; /u=$most: ${why:-reached} (libebur128 $lib_i / $lib_tp, ffmpeg $ff_i / $ff_tp)"
          [[ -z $why ]] || missed=$((missed + 1))
        else
          note+="; /u=$most failed too"
          missed=$((missed + 1))
        fi
      fi
      rows+=("| $name | $t / $p | | | | | refused | $note |")
      continue
    fi
    read -r ff_i ff_tp < <(ffmpeg_meter "$out")
    read -r lib_i lib_tp < <(libebur128 "$out")
    factors=$(tr '\r' '\n' <"$log" |
      sed -n 's/^.*Boost factor: *\([^ |]*\) *| *Limit factor: *\([^ ]*\).*$/B \1, L \2/p' |
      tail -n 1)
    search=$(tr '\r' '\n' <"$log" |
      sed -n 's/^Search: \([0-9]*\) candidate outputs measured in \([0-9]*\) rounds\?, \([0-9]*\) writes\?$/\1 \2 \3/p')
    read -r candidates rounds writes <<<"${search:-? ? ?}"
    [[ $writes == 1 ]] && one_write=$((one_write + 1))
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
    rows+=("| $name | $t / $p | $ff_i | $ff_tp | $lib_i | $lib_tp | $verdict | ${factors:-?} | $candidates / $rounds / $writes |")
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
  "| within ±0.1 LU and TP ≤ ceiling | ampcon's factors | candidates / rounds / writes |"
echo "|---|---|---:|---:|---:|---:|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
# A FIFO output: written once, as the search found it; its reader's copy is measured.
fifo_rows=()
for case in "music 16 2 44100:-15 -1" "speechlow 8 1 22050:-24 -2" "drums 16 1 44100:-12 -1"; do
  read -r source bits channels rate <<<"${case%%:*}"
  read -r t p <<<"${case##*:}"
  in="in-$source-$bits-$channels-$rate.wav"
  rm -f pipe.wav streamed.wav
  mkfifo pipe.wav
  cat pipe.wav >streamed.wav &
  reader=$!
  if "$ampcon" "/i=$in" /o=pipe.wav "/u=$t" "/p=$p" /y </dev/null >fifo.log 2>&1; then
    wait "$reader"
    read -r ff_i ff_tp < <(ffmpeg_meter streamed.wav)
    read -r lib_i lib_tp < <(libebur128 streamed.wav)
    why=$(judge "$ff_i" "$ff_tp" "$t" "$p")$(judge "$lib_i" "$lib_tp" "$t" "$p")
    [[ -z $why ]] || missed=$((missed + 1))
    fifo_rows+=("| $(label "$source" "$bits" "$channels" "$rate") | $t / $p | $ff_i | $ff_tp | $lib_i | $lib_tp | ${why:-yes} |")
  else
    exec 3>pipe.wav # a run that failed before its open: let the reader go
    exec 3>&-
    wait "$reader" || true
    error=$(tr '\r' '\n' <fifo.log | grep -m 1 '\*ERROR\*' || tail -n 1 fifo.log)
    fifo_rows+=("| $(label "$source" "$bits" "$channels" "$rate") | $t / $p | | | | | refused: ${error//|/\\|} |")
  fi
done
echo
echo "FIFO outputs (the reader's copy measured):"
echo
echo "| input | target | ffmpeg I | ffmpeg TP | libebur128 I | libebur128 TP | on target |"
echo "|---|---|---:|---:|---:|---:|---|"
printf '%s\n' "${fifo_rows[@]}"
echo
echo "$((checked - missed)) of $checked outputs on target by both meters" \
  "(ffmpeg: $ff_ok, libebur128: $lib_ok); $one_write of them written once;" \
  "$refused run(s) refused by ampcon, $leftover of them with a file left at the output name."
((missed == 0 && leftover == 0))
