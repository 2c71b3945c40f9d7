#!/usr/bin/env bash
# Runs the README's many-machines recipe as written, with the installed ampcon, on two stand-in
# machines: GNU parallel's --ssh points at local-ssh.sh, which runs each command on this machine
# in a scratch folder of that machine's own, so every input really travels there and every output
# back. The outputs must be byte for byte those of ampcon run file by file, beside their inputs;
# the broken inputs named on standard error and counted in the exit code; the machines' folders
# left empty.
#   many_machines.sh PREFIX MAKESAMPLE README
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need parallel parallel rsync rsync
prefix=$(cd "$1" && pwd) makesample=$(realpath "$2") readme=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The recipe: the indented block of the README that reads the list of machines.
recipe=$(awk '
  /^    / { block = block substr($0, 5) "\n"; next }
  { if (block ~ /--sshloginfile/) { printf "%s", block; exit } block = "" }
' "$readme")
[[ -n $recipe ]] || { echo "no recipe with --sshloginfile in $readme"; exit 1; }

# The recordings. Columns: path below the local folder | makesample's sample type ("" for
# 16-bit, 3 for 24-bit, f for float; "broken" for a file that is no recording).
inputs=(
  "recordings/take 1.wav|"
  "recordings/it's \"live\" \$(echo 1).wav|3"
  "recordings/-lead.wav|f"
  "recordings/sub folder/--y.wav|"
  "recordings/sub folder/a'b\"c.wav|3"
  "recordings/broken.wav|broken"
  "recordings/sub folder/empty.wav|broken"
)
local_dir="$work/local"
mkdir -p "$local_dir/recordings/sub folder" "$work/reference" "$work/machines"
cd "$local_dir"
good=() broken=()
for entry in "${inputs[@]}"; do
  path=${entry%|*} type=${entry##*|}
  case $type in
    broken)
      if [[ $path == */empty.wav ]]; then : >"$path"; else echo "no recording" >"$path"; fi
      broken+=("$path")
      ;;
    *)
      "$makesample" "$path" 1 ${type:+"$type"} >/dev/null
      good+=("$path")
      ;;
  esac
done
# An output of an earlier run is no input.
"$makesample" recordings/earlier.boosted.wav 1 >/dev/null
earlier=$(md5sum <recordings/earlier.boosted.wav)

# The outputs of ampcon run file by file, here.
export PATH="$prefix/bin:$PATH"
for ((k = 0; k < ${#good[@]}; k++)); do
  ampcon "/i=${good[k]}" "/o=$work/reference/$k.wav" /a=-6 /m=-1 /y >/dev/null
done

# Two machines of one processor each, reached through the stand-in for ssh.
printf '%s\n' 1/alpha 1/beta >machines
cp "$here/local-ssh.sh" "$work/local-ssh"
export LOCAL_SSH_ROOT="$work/machines"
export PARALLEL="--ssh $work/local-ssh"
# parallel's own files stay in the scratch folder, not in the caller's home.
export PARALLEL_HOME="$work/parallel-home"
status=0
bash -c "$recipe" >"$work/stdout" 2>"$work/stderr" || status=$?

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
((status == ${#broken[@]})) || fail "exit code $status, not the ${#broken[@]} broken inputs"
named=$(grep '^failed: ' "$work/stderr" | sort || true)
want=$(printf 'failed: %s\n' "${broken[@]}" | sort)
[[ $named == "$want" ]] || fail "named «$named», want «$want»"
for ((k = 0; k < ${#good[@]}; k++)); do
  output="${good[k]%.wav}.boosted.wav"
  if [[ ! -f $output ]]; then
    fail "no output beside ${good[k]}"
  elif ! cmp -s "$output" "$work/reference/$k.wav"; then
    fail "$output differs from ampcon's output run here"
  fi
done
for path in "${broken[@]}"; do
  [[ ! -e ${path%.wav}.boosted.wav ]] || fail "an output for the broken $path"
done
[[ $(md5sum <recordings/earlier.boosted.wav) == "$earlier" ]] || fail "earlier output changed"
[[ ! -e recordings/earlier.boosted.boosted.wav ]] || fail "an earlier output was boosted again"
# The runs happened on the machines: inputs went there and outputs came back by rsync, and
# nothing of them is left there.
grep -q ': rsync --server ' "$LOCAL_SSH_ROOT/commands.log" || fail "no input was sent"
grep -q ': cd .*rsync --server --sender ' "$LOCAL_SSH_ROOT/commands.log" ||
  fail "no output was returned"
left=$(find "$LOCAL_SSH_ROOT" -name '*.wav')
[[ -z $left ]] || fail "left on the machines: $left"

if ((failures)); then
  echo "--- recipe"
  echo "$recipe"
  echo "--- its standard error"
  cat "$work/stderr"
  exit 1
fi
echo "many machines: ${#good[@]} outputs identical to single runs, ${#broken[@]} broken inputs named and counted"
