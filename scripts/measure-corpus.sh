#!/usr/bin/env bash
# Runs the Release ampcon (build-bench/, the preset bench) on every input of the fuzz corpus, in manual and in
# automatic mode, under GNU time, and names the inputs with the highest peak resident memory, the
# longest processor time (user + system, in GNU time's hundredths) and the longest wall time of a
# finished run and of a failed one (whose wall time holds the error line's one-second pause).
#   bash scripts/measure-corpus.sh [corpus folder ...]     (default: build-fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/setup.sh build time
cmake --preset bench >/dev/null
cmake --build --preset bench -j"${AMPLIVA_JOBS:-$(nproc)}" --target ampcon >/dev/null
(($#)) || set -- build-fuzz/corpus
scratch="$(mktemp -d /dev/shm/ampliva-measure-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# One line per run: peak KiB, cpu seconds, wall seconds, exit code, mode, input.
measure() {
  local input="$1" mode="$2" out
  out="$scratch/$(basename "$input")-$mode.wav"
  local args=(/b=5 /l=0.9)
  [[ $mode == auto ]] && args=(/a=-6 /m=-1)
  /usr/bin/time -f "%M %U %S %e %x" -o "$out.time" \
    "$root/build-bench/bin/ampcon" "/i=$input" "/o=$out" "${args[@]}" /y >/dev/null </dev/null || true
  # The last line: a failing run's first line says "Command exited with non-zero status 1".
  read -r kb user sys wall code < <(tail -n 1 "$out.time")
  rm -f "$out" "$out.time"
  echo "$kb $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $wall $code $mode $input"
}
export -f measure
export root scratch

find "$@" -type f -print0 |
  xargs -0 -I{} -P 16 bash -c 'measure "$1" manual; measure "$1" auto' _ {} >"$scratch/all.txt"
all="$scratch/all.txt"
echo "runs: $(wc -l <"$all"), failed: $(awk '$4 != 0' "$all" | wc -l)"
top() { # title, sort key, filter
  echo "$1 (KiB, cpu s, wall s, exit code, mode, input):"
  awk "$3" "$all" | sort "$2" >"$scratch/sorted.txt"
  head -n 3 "$scratch/sorted.txt"
}
top "peak resident memory" -k1,1nr '1'
top "longest processor time" -k2,2gr '1'
top "longest wall time of a finished run" -k3,3gr '$4 == 0'
top "longest wall time of a failed run" -k3,3gr '$4 != 0'
