#!/usr/bin/env bash
# The speed benchmark of ampcon: 20 minutes of generated 44.1 kHz stereo audio in 16-bit, 24-bit
# and float, each boosted by ampcon (manual and automatic), by ffmpeg and by sox, and copied by
# dd (the I/O floor), timed with hyperfine; ampcon's peak resident memory by /usr/bin/time -v.
# A loudness section then times ampcon's loudness mode (a plain gain's target and one that needs the
# curve) against ffmpeg's two-pass loudnorm and ampcon's report (/r) against loudnorm's measuring
# pass, on 16-bit inputs of 3, 5 and 20 minutes, with their peak memory; and a folder run of
# twelve files against the same files one by one and against loudnorm over each.
# Last, a 20-minute 16-bit FLAC: loudness mode to a .flac output and the report on it against
# loudnorm's two passes and its measuring pass on the same FLAC.
#   bash bench/run.sh
# The floor is dd copying the same input to a new file in the same folder as ampcon's output: ampcon
# writes a file, so the floor must too. The commands alternate run by run (every round runs each
# command once, in turn), so a change in the machine's load touches all of them alike.
# Settings (environment):
#   BENCH_MODE=disk     where the inputs and outputs lie: disk (build-bench/data), tmpfs
#                       (/dev/shm/ampliva-bench: the page-cache floor, with the work of ampcon in
#                       full view) or both (disk first, then tmpfs; a table for each)
#   BENCH_DIR=...       the scratch folder of a single mode instead of its default (inputs are kept
#                       and reused while their size is right; outputs are deleted before each run);
#                       the tmpfs mode refuses a folder that is not on a tmpfs
#   BENCH_BEFORE=REV    also times the ampcon of commit REV (built from `git archive` in
#                       build-bench/before/), in the same alternating rounds: before and after in
#                       one run
#   BENCH_ROUNDS=5      timed rounds per format; the medians are taken over all rounds
#   BENCH_WARMUP=1      untimed rounds per format before them
#   BENCH_SECONDS=1200  length of the generated inputs
#   BENCH_MATERIAL=tune what every generated input holds: tune (makesample's plucked tune, loud and
#                       quiet passages) or noise (pink noise hard-limited by clipping, every block
#                       loud: the curve's busiest case); each material has its own scratch folder
#   BENCH_FORMATS="16 24 float"
#   BENCH_OUTPUTS=new   new: every command writes a new file; replace: every command replaces an
#                       earlier file of 264 KB at its output's name
#   BENCH_LOUDNESS=1    0 skips the loudness section
#   BENCH_LOUDNESS_SECONDS="180 300 1200"  the lengths of the loudness section's inputs
#   BENCH_FOLDER_FILES=12                  the files of its folder run
#   BENCH_SHORT_RUNS=5                     runs a round of ampcon's loudness commands, which last
#                                          tens of milliseconds (loudnorm's passes run once)
#   BENCH_FOLDER_RUNS=3                    runs a round of the folder run and the one-by-one run
# Each table goes to standard output and to its folder's results/table.md. A missed target is a
# result, not a failure: the exit code is non-zero only when something fails to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

warmup="${BENCH_WARMUP:-1}"
rounds="${BENCH_ROUNDS:-5}"
seconds="${BENCH_SECONDS:-1200}"
formats="${BENCH_FORMATS:-16 24 float}"
output_mode="${BENCH_OUTPUTS:-new}"
[[ $output_mode == new || $output_mode == replace ]] || {
  echo "bench: BENCH_OUTPUTS is new or replace, not '$output_mode'" >&2
  exit 1
}
mode="${BENCH_MODE:-disk}"
material="${BENCH_MATERIAL:-tune}"
[[ $material == tune || $material == noise ]] || {
  echo "bench: BENCH_MATERIAL is tune or noise, not '$material'" >&2
  exit 1
}
loudness="${BENCH_LOUDNESS:-1}"
short_runs="${BENCH_SHORT_RUNS:-5}"
folder_runs="${BENCH_FOLDER_RUNS:-3}"
[[ $loudness == 0 || $loudness == 1 ]] || {
  echo "bench: BENCH_LOUDNESS is 0 or 1, not '$loudness'" >&2
  exit 1
}
before="${BENCH_BEFORE:-}"
build="$root/build-bench"

case "$mode" in
disk | tmpfs) places=("$mode") ;;
both)
  places=(disk tmpfs)
  [[ -z "${BENCH_DIR:-}" ]] || {
    echo "bench: BENCH_DIR names the folder of one mode; BENCH_MODE=both takes the defaults" >&2
    exit 1
  }
  ;;
*)
  echo "bench: unknown BENCH_MODE '$mode' (use disk, tmpfs or both)" >&2
  exit 1
  ;;
esac

# makesample's argument and the bytes per sample of each format.
type_of() { case "$1" in 16) echo 2 ;; 24) echo 3 ;; float) echo f ;; esac; }
bytes_of() { case "$1" in 16) echo 2 ;; 24) echo 3 ;; float) echo 4 ;; esac; }
codec_of() { case "$1" in 16) echo pcm_s16le ;; 24) echo pcm_s24le ;; float) echo pcm_f32le ;; esac; }

for f in $formats; do
  [[ -n "$(type_of "$f")" ]] || {
    echo "bench: unknown format '$f' (use 16, 24, float)" >&2
    exit 1
  }
done

# --- set-up -------------------------------------------------------------------------------------
bash scripts/setup.sh build ffmpeg sox hyperfine time
command -v python3 >/dev/null || {
  echo "bench: python3 is needed to read hyperfine's results" >&2
  exit 1
}

# --- build: Release, without the front end and the tests, in a folder of its own ------------------
CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" cmake --workflow --preset bench
ampcon="$build/bin/ampcon"
makesample="$build/bin/makesample"

# The commit to compare with, built the same way from its own sources.
before_ampcon=""
if [[ -n "$before" ]]; then
  rev="$(git -C "$root" rev-parse --verify "$before^{commit}")"
  src="$build/before/$rev"
  if [[ ! -x "$src/build-bench/bin/ampcon" ]]; then
    rm -rf "$src"
    mkdir -p "$src"
    git -C "$root" archive "$rev" | tar -x -C "$src"
    (cd "$src" && CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" cmake --workflow --preset bench)
  fi
  before_ampcon="$src/build-bench/bin/ampcon"
fi

# Writes SECONDS of the material, stereo at 44.1 kHz, in makesample's type (2, 3 or f) to OUT.
sample() { # out seconds type
  "$makesample" "$1" "$2" "$3" "$material" >/dev/null
}

# Single quotes for sh, which runs hyperfine's commands.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# One place: inputs, peak memory, the alternating rounds and the table.
bench_place() { # place (disk or tmpfs), folder
  local place="$1" data="$2" results f in round header frames
  mkdir -p "$data/results"
  data="$(cd "$data" && pwd)"
  if [[ "$place" == tmpfs && "$(stat -f -c %T "$data")" != tmpfs ]]; then
    echo "bench: $data is not on a tmpfs (BENCH_MODE=tmpfs)" >&2
    exit 1
  fi
  results="$data/results"
  rm -f "$results"/*.json "$results"/rss-*.txt

  # --- inputs -------------------------------------------------------------------------------------
  # The header size comes from a one-second probe, so a reused input is checked to the byte.
  "$makesample" "$data/probe.wav" 1 2
  header=$(($(stat -c %s "$data/probe.wav") - 44100 * 4))
  rm -f "$data/probe.wav"
  frames=$(python3 -c "print(int($seconds * 44100))")

  make_input() { # format
    local in="$data/in-$1.wav" want=$((header + frames * 2 * $(bytes_of "$1")))
    if [[ -f "$in" && $(stat -c %s "$in") -eq $want ]]; then
      echo "bench: reusing $in"
    else
      echo "bench: generating $in ($seconds s, $1)"
      sample "$in.part" "$seconds" "$(type_of "$1")"
      [[ $(stat -c %s "$in.part") -eq $want ]] || {
        echo "bench: $in.part has $(stat -c %s "$in.part") bytes, expected $want" >&2
        exit 1
      }
      mv "$in.part" "$in"
    fi
  }
  for f in $formats; do
    make_input "$f"
  done

  # The earlier file that every command replaces with BENCH_OUTPUTS=replace.
  head -c 264000 /dev/zero >"$data/earlier.bin"

  # --- peak resident memory; also a first check that ampcon finishes its job -----------------------
  rss_of() { # binary, name, mode, arguments...
    local binary="$1" name="$2" mode="$3" log out
    log="$results/time-$f-$2-$3.txt" out="$data/out-$f-$2-$3.wav"
    shift 3
    rm -f "$out"
    if ! /usr/bin/time -v -o "$log" "$binary" "/i=$in" "/o=$out" "$@" /y >"$results/$name-$f-$mode.txt" ||
      grep -q '\*ERROR\*' "$results/$name-$f-$mode.txt" || [[ ! -s "$out" ]]; then
      echo "bench: $name $mode failed on $in:" >&2
      tr '\r' '\n' <"$results/$name-$f-$mode.txt" | tail -n 5 >&2
      exit 1
    fi
    rm -f "$out"
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log" >"$results/rss-$f-$name-$mode.txt"
  }
  for f in $formats; do
    in="$data/in-$f.wav"
    echo "bench: peak memory of ampcon on $f ($place)"
    rss_of "$ampcon" ampcon manual /b=5 /l=0.9
    rss_of "$ampcon" ampcon auto /a=-6 /m=-1
    if [[ -n "$before_ampcon" ]]; then
      rss_of "$before_ampcon" before manual /b=5 /l=0.9
      rss_of "$before_ampcon" before auto /a=-6 /m=-1
    fi
  done

  # --- timing -----------------------------------------------------------------------------------
  # One hyperfine call per round and format, each command run once: the commands alternate, and
  # their order turns by one every round. Each run deletes its own output of the round before and
  # writes it anew. On a disk mounted with online discard a deletion's discard can land on the run
  # that follows; turning the order spreads that over all commands alike.
  # ffmpeg runs on one thread, as ampcon does: with its default threads it spent 3 s of a 16-bit
  # job in futex hand-offs whenever the other core was idle (8.6 s against 1.7 s on one thread).
  time_round() { # json file, round number
    local o="$data/out-$f" i k prepare args=() names commands outputs
    names=("ampcon manual" "ampcon automatic" "ffmpeg" "sox" "dd")
    commands=(
      "$(q "$ampcon") $(q "/i=$in") $(q "/o=$o-manual.wav") /b=5 /l=0.9 /y >/dev/null"
      "$(q "$ampcon") $(q "/i=$in") $(q "/o=$o-auto.wav") /a=-6 /m=-1 /y >/dev/null"
      "ffmpeg -nostdin -y -loglevel error -threads 1 -filter_threads 1 -i $(q "$in") -af volume=5,asoftclip=type=tanh,volume=0.9 -c:a $(codec_of "$f") $(q "$o-ffmpeg.wav")"
      "sox $(q "$in") $(q "$o-sox.wav") gain -l 14"
      "dd if=$(q "$in") of=$(q "$o-dd.wav") bs=1M status=none"
    )
    outputs=(manual auto ffmpeg sox dd)
    if [[ -n "$before_ampcon" ]]; then
      names+=("before manual" "before automatic")
      commands+=(
        "$(q "$before_ampcon") $(q "/i=$in") $(q "/o=$o-before-manual.wav") /b=5 /l=0.9 /y >/dev/null"
        "$(q "$before_ampcon") $(q "/i=$in") $(q "/o=$o-before-auto.wav") /a=-6 /m=-1 /y >/dev/null"
      )
      outputs+=(before-manual before-auto)
    fi
    for ((i = 0; i < ${#names[@]}; i++)); do
      k=$(((i + $2) % ${#names[@]}))
      prepare="rm -f $(q "$o-${outputs[k]}.wav")"
      [[ $output_mode == replace ]] && prepare+=" && cp $(q "$data/earlier.bin") $(q "$o-${outputs[k]}.wav")"
      args+=(--command-name "${names[k]}" --prepare "$prepare" "${commands[k]}")
    done
    hyperfine --style none --output null --runs 1 --export-json "$1" "${args[@]}"
  }
  for f in $formats; do
    in="$data/in-$f.wav"
    for ((round = 1; round <= warmup; round++)); do
      echo "bench: warming up $f ($place), round $round of $warmup"
      time_round "$results/warmup.json" 0
    done
    for ((round = 1; round <= rounds; round++)); do
      echo "bench: timing $f ($place), round $round of $rounds"
      time_round "$results/$f-$round.json" "$round"
    done
    rm -f "$data/out-$f"-*.wav
  done
  rm -f "$results/warmup.json"

  [[ $loudness == 0 ]] || bench_loudness

  # --- the table --------------------------------------------------------------------------------
  {
    echo "ampcon benchmark ($place), $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?')"
    [[ -z "$before" ]] || echo "before: $before ($rev)"
    echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
      "scratch: $data on $(df -P "$data" | awk 'NR == 2 { print $1 }') ($(stat -f -c %T "$data"))"
    echo "inputs: $seconds s of 44.1 kHz stereo ($material); $rounds alternating round(s) after $warmup warm-up round(s);" \
      "outputs: $output_mode"
    echo "tools: $(hyperfine --version), $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3)," \
      "$(sox --version 2>&1 | sed 's/^.*: *//')"
    echo
    # shellcheck disable=SC2086 # one argument per format
    python3 "$root/bench/report.py" "$results" $formats
  } | tee "$results/table.md"
}

# The loudness section of one place, on 16-bit stereo 44.1 kHz inputs of each length of
# BENCH_LOUDNESS_SECONDS and one thread for ffmpeg: ampcon's loudness mode for a target a plain
# gain reaches (/u=-18 /p=-1) and one that needs the curve (/u=-16 /p=-1), and its report (/r),
# against ffmpeg's two-pass loudnorm (its measuring pass, then its applying pass with the measured
# figures and linear=true, writing 16-bit WAVE at the input's rate); ampcon's peak memory of each.
# Then a folder of BENCH_FOLDER_FILES song-like files of 3 to 5 minutes: ampcon's folder run (/f,
# loudness mode) against the same files run one after another with one ampcon each, and against
# loudnorm's two passes over each file in turn (timed once: it takes minutes).
bench_loudness() {
  local seconds_list="${BENCH_LOUDNESS_SECONDS:-180 300 1200}" len in o json round
  for len in $seconds_list; do
    in="$data/loud-$len.wav" o="$data/loud-out-$len"
    if [[ ! -f "$in" ]]; then
      echo "bench: generating $in ($len s, 16-bit)"
      sample "$in.part" "$len" 2
      mv "$in.part" "$in"
    fi
    echo "bench: peak memory of ampcon's loudness mode and report on $len s ($place)"
    loudness_rss() { # name, arguments...
      local name="$1" log="$results/time-loud-$len-$1.txt"
      shift
      if ! /usr/bin/time -v -o "$log" "$ampcon" "/i=$in" "$@" >"$results/ampcon-loud-$len-$name.txt" ||
        grep -q '\*ERROR\*' "$results/ampcon-loud-$len-$name.txt"; then
        echo "bench: ampcon $* failed on $in:" >&2
        tr '\r' '\n' <"$results/ampcon-loud-$len-$name.txt" | tail -n 5 >&2
        exit 1
      fi
      sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log" >"$results/rss-loud-$len-$name.txt"
    }
    loudness_rss plain "/o=$o-plain.wav" /u=-18 /p=-1 /y
    loudness_rss curve "/o=$o-curve.wav" /u=-16 /p=-1 /y
    loudness_rss report /r

    local measure="ffmpeg -nostdin -hide_banner -nostats -threads 1 -filter_threads 1 -i $(q "$in") -af loudnorm=I=-16:TP=-1:print_format=json -f null -"
    echo "bench: ffmpeg loudnorm's measuring pass on $len s, for the figures of its applying pass ($place)"
    sh -c "$measure" 2>"$results/loudnorm-measure-$len.txt"
    # The pass ends with a JSON object on standard error: the figures the applying pass takes.
    json=$(python3 -c '
import json, sys
text = open(sys.argv[1]).read()
m = json.loads(text[text.rindex("{") : text.rindex("}") + 1])
keys = ("I", "input_i"), ("TP", "input_tp"), ("LRA", "input_lra"), ("thresh", "input_thresh")
print(":".join("measured_%s=%s" % (name, m[key]) for name, key in keys) + ":offset=" + m["target_offset"])
' "$results/loudnorm-measure-$len.txt")
    local apply="ffmpeg -nostdin -y -loglevel error -threads 1 -filter_threads 1 -i $(q "$in") -af loudnorm=I=-16:TP=-1:$json:linear=true -ar 44100 -c:a pcm_s16le $(q "$o-loudnorm.wav")"

    loudness_round() { # json file, round number
      local i k prepare names commands outputs
      names=("ampcon plain" "ampcon curve" "ampcon report" "loudnorm measure" "loudnorm apply")
      commands=(
        "$(q "$ampcon") $(q "/i=$in") $(q "/o=$o-plain.wav") /u=-18 /p=-1 /y >/dev/null"
        "$(q "$ampcon") $(q "/i=$in") $(q "/o=$o-curve.wav") /u=-16 /p=-1 /y >/dev/null"
        "$(q "$ampcon") $(q "/i=$in") /r >/dev/null"
        "$measure"
        "$apply"
      )
      # The commands that write a file, and its name; the others write nothing.
      outputs=(plain curve "" "" loudnorm)
      if [[ -n "$before_ampcon" ]]; then
        names+=("ampcon before plain" "ampcon before curve" "ampcon before report")
        commands+=(
          "$(q "$before_ampcon") $(q "/i=$in") $(q "/o=$o-before-plain.wav") /u=-18 /p=-1 /y >/dev/null"
          "$(q "$before_ampcon") $(q "/i=$in") $(q "/o=$o-before-curve.wav") /u=-16 /p=-1 /y >/dev/null"
          "$(q "$before_ampcon") $(q "/i=$in") /r >/dev/null"
        )
        outputs+=(before-plain before-curve "")
      fi
      # ampcon's runs last tens of milliseconds, where one run in a round is mostly the machine's
      # noise: they run short_runs times a round, loudnorm's passes (seconds) once.
      local short=() long=()
      for ((i = 0; i < ${#names[@]}; i++)); do
        k=$(((i + $2) % ${#names[@]}))
        prepare=true
        if [[ -n ${outputs[k]} ]]; then
          prepare="rm -f $(q "$o-${outputs[k]}.wav")"
          [[ $output_mode == replace ]] && prepare+=" && cp $(q "$data/earlier.bin") $(q "$o-${outputs[k]}.wav")"
        fi
        if [[ ${names[k]} == ampcon* ]]; then
          short+=(--command-name "${names[k]}" --prepare "$prepare" "${commands[k]}")
        else
          long+=(--command-name "${names[k]}" --prepare "$prepare" "${commands[k]}")
        fi
      done
      local calls=(short long)
      (($2 % 2 == 0)) && calls=(long short)
      for call in "${calls[@]}"; do
        if [[ $call == short ]]; then
          hyperfine --style none --output null --runs "$short_runs" --export-json "${1%.json}-ampcon.json" "${short[@]}"
        else
          hyperfine --style none --output null --runs 1 --export-json "$1" "${long[@]}"
        fi
      done
    }
    for ((round = 1; round <= warmup; round++)); do
      echo "bench: warming up loudness on $len s ($place), round $round of $warmup"
      loudness_round "$results/warmup.json" 0
    done
    for ((round = 1; round <= rounds; round++)); do
      echo "bench: timing loudness on $len s ($place), round $round of $rounds"
      loudness_round "$results/loud$len-$round.json" "$round"
    done
    rm -f "$o"-*.wav "$results/warmup.json" "$results/warmup-ampcon.json"
  done
  bench_folder
  bench_flac
}

# The containers: a 20-minute 16-bit stereo FLAC (the 1200 s input, encoded by ffmpeg). ampcon's
# loudness mode (/u=-16 /p=-1) to a .flac output against ffmpeg's two-pass loudnorm writing FLAC,
# and ampcon's report against loudnorm's measuring pass; every command once a round, the medians
# over BENCH_ROUNDS rounds, the ratios in one line each (targets: 30x and 50x).
bench_flac() {
  local wav="$data/loud-1200.wav" flac="$data/loud-1200.flac" o="$data/flac-out" round
  if [[ ! -f "$wav" ]]; then
    sample "$wav.part" 1200 2
    mv "$wav.part" "$wav"
  fi
  [[ -f "$flac" ]] || ffmpeg -nostdin -y -loglevel error -i "$wav" -c:a flac "$flac"
  local measure="ffmpeg -nostdin -hide_banner -nostats -threads 1 -filter_threads 1 -i $(q "$flac") -af loudnorm=I=-16:TP=-1:print_format=json -f null -"
  sh -c "$measure" 2>"$results/flac-loudnorm-measure.txt"
  local json
  json=$(python3 -c '
import json, sys
text = open(sys.argv[1]).read()
m = json.loads(text[text.rindex("{") : text.rindex("}") + 1])
keys = ("I", "input_i"), ("TP", "input_tp"), ("LRA", "input_lra"), ("thresh", "input_thresh")
print(":".join("measured_%s=%s" % (name, m[key]) for name, key in keys) + ":offset=" + m["target_offset"])
' "$results/flac-loudnorm-measure.txt")
  for ((round = 1; round <= rounds; round++)); do
    echo "bench: timing the FLAC run and report against loudnorm ($place), round $round of $rounds"
    hyperfine --style none --output null --runs 1 --export-json "$results/flac-$round.json" \
      --command-name "ampcon flac" "$(q "$ampcon") $(q "/i=$flac") $(q "/o=$o.flac") /u=-16 /p=-1 /y" \
      --command-name "ampcon flac report" "$(q "$ampcon") $(q "/i=$flac") /r" \
      --command-name "loudnorm measure" "$measure" \
      --command-name "loudnorm apply" "ffmpeg -nostdin -y -loglevel error -threads 1 -filter_threads 1 -i $(q "$flac") -af loudnorm=I=-16:TP=-1:$json:linear=true -ar 44100 -c:a flac $(q "$o-loudnorm.flac")"
  done
  python3 - "$results" "$rounds" <<'PY' | tee "$results/flac.md"
import json, statistics, sys
results, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for r in range(1, rounds + 1):
    for c in json.load(open(f"{results}/flac-{r}.json"))["results"]:
        times.setdefault(c["command"], []).append(c["mean"])
m = {k: statistics.median(v) for k, v in times.items()}
two = m["loudnorm measure"] + m["loudnorm apply"]
print("| 20-minute 16-bit stereo FLAC | median s | loudnorm / ampcon |")
print("|---|---|---|")
print(f"| ampcon /u=-16 /p=-1 to .flac | {m['ampcon flac']:.2f} | {two / m['ampcon flac']:.1f}x (two passes, target 30x) |")
print(f"| ampcon /r | {m['ampcon flac report']:.2f} | {m['loudnorm measure'] / m['ampcon flac report']:.1f}x (measuring pass, target 50x) |")
print(f"| loudnorm measure + apply | {m['loudnorm measure']:.2f} + {m['loudnorm apply']:.2f} | |")
PY
  rm -f "$o.flac" "$o-loudnorm.flac"
}

# The folder part of the loudness section: BENCH_FOLDER_FILES files of 180 to 300 s.
bench_folder() {
  local count="${BENCH_FOLDER_FILES:-12}" folder="$data/songs" out="$data/songs-out" i len name
  mkdir -p "$folder"
  for ((i = 0; i < count; i++)); do
    len=$((180 + (i * 120) / (count > 1 ? count - 1 : 1)))
    name="$folder/song-$(printf '%02d' "$i").wav"
    [[ -f $name ]] || sample "$name" "$len" 2
  done
  echo "bench: peak memory of ampcon's folder run ($place)"
  rm -rf "$out"
  /usr/bin/time -v -o "$results/time-folder.txt" "$ampcon" "/f=$folder" "/o=$out" /u=-16 /p=-1 /y \
    >"$results/ampcon-folder.txt" || {
    echo "bench: ampcon's folder run failed:" >&2
    tr '\r' '\n' <"$results/ampcon-folder.txt" | tail -n 20 >&2
    exit 1
  }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$results/time-folder.txt" >"$results/rss-folder.txt"
  # The same files one after another, one ampcon each.
  cat >"$data/one-by-one.sh" <<SCRIPT
set -e
out=$(q "$out-single")
mkdir -p "\$out"
for f in $(q "$folder")/*.wav; do
  $(q "$ampcon") "/i=\$f" "/o=\$out/\${f##*/}" /u=-16 /p=-1 /y >/dev/null
done
SCRIPT
  # loudnorm's two passes over each file in turn.
  cat >"$data/loudnorm-each.sh" <<'SCRIPT'
set -e
for f in "$1"/*.wav; do
  m=$(ffmpeg -nostdin -hide_banner -nostats -threads 1 -filter_threads 1 -i "$f" -af loudnorm=I=-16:TP=-1:print_format=json -f null - 2>&1 |
    python3 -c '
import json, sys
text = sys.stdin.read()
m = json.loads(text[text.rindex("{") : text.rindex("}") + 1])
keys = ("I", "input_i"), ("TP", "input_tp"), ("LRA", "input_lra"), ("thresh", "input_thresh")
print(":".join("measured_%s=%s" % (name, m[key]) for name, key in keys) + ":offset=" + m["target_offset"])')
  ffmpeg -nostdin -y -loglevel error -threads 1 -filter_threads 1 -i "$f" -af "loudnorm=I=-16:TP=-1:$m:linear=true" -ar 44100 -c:a pcm_s16le "$2/${f##*/}"
done
SCRIPT
  local round args
  for ((round = 1; round <= rounds; round++)); do
    echo "bench: timing the folder run ($place), round $round of $rounds"
    args=(--command-name "ampcon folder" --prepare "rm -rf $(q "$out")"
      "$(q "$ampcon") $(q "/f=$folder") $(q "/o=$out") /u=-16 /p=-1 /y >/dev/null"
      --command-name "ampcon one by one" --prepare "rm -rf $(q "$out-single")"
      "sh $(q "$data/one-by-one.sh")")
    [[ -z "$before_ampcon" ]] ||
      args+=(--command-name "ampcon before folder" --prepare "rm -rf $(q "$out-before")"
        "$(q "$before_ampcon") $(q "/f=$folder") $(q "/o=$out-before") /u=-16 /p=-1 /y >/dev/null")
    # Each command is five words (its name, its preparation, itself): each round starts with the
    # next command.
    local turn=$((5 * (round % (${#args[@]} / 5))))
    args=("${args[@]:turn}" "${args[@]:0:turn}")
    hyperfine --style none --output null --runs "$folder_runs" --export-json "$results/folder-$round.json" "${args[@]}"
  done
  echo "bench: timing loudnorm's two passes over each file in turn ($place), once"
  rm -rf "$out-loudnorm" && mkdir -p "$out-loudnorm"
  hyperfine --style none --output null --runs 1 --export-json "$results/folder-loudnorm.json" \
    --command-name "loudnorm each" "sh $(q "$data/loudnorm-each.sh") $(q "$folder") $(q "$out-loudnorm")"
  rm -rf "$out" "$out-single" "$out-loudnorm" "$out-before"
}

# The tune keeps the folders it always had; another material has its own.
suffix=""
[[ $material == tune ]] || suffix="-$material"
for place in "${places[@]}"; do
  case "$place" in
  disk) bench_place disk "${BENCH_DIR:-$build/data$suffix}" ;;
  tmpfs) bench_place tmpfs "${BENCH_DIR:-/dev/shm/ampliva-bench$suffix}" ;;
  esac
done
