#!/usr/bin/env bash
# What a run that does not finish leaves at the output's name, tried from outside on a 10-minute
# 24-bit stereo input (float for the overflow case) with an earlier 264 KB file at the name: one
# table row per case, with the exit code, what the name holds (its size and the size its header
# declares) and whether the earlier file survived.
#   bash bench/whole-or-nothing.sh [AMPCON [MAKESAMPLE]]   (default: build-bench/bin/...)
# Needs root for the small disk (a tmpfs mount) and for the run as the user nobody.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ampcon="$(realpath "${1:-$root/build-bench/bin/ampcon}")"
makesample="$(realpath "${2:-$root/build-bench/bin/makesample}")"
work="$(mktemp -d /dev/shm/ampliva-won-XXXXXX)"
chmod 755 "$work"
cleanup() {
  mountpoint -q "$work/small" 2>/dev/null && umount "$work/small"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

"$makesample" in.wav 600 3 >/dev/null
"$makesample" float.wav 600 f >/dev/null
# An overflowing sample (3e38) at 9:00 of the float input.
python3 - <<'EOF'
import struct
with open("float.wav", "r+b") as f:
    f.seek(44 + 540 * 44100 * 8)
    f.write(struct.pack("<f", 3e38))
EOF
head -c 264000 /dev/urandom >earlier.bin
earlier_sum=$(md5sum <earlier.bin)

# The name's state: "nothing", or its size and the data size its header declares.
state() {
  local name=$1
  if [[ ! -e $name ]]; then
    echo "nothing"
  elif [[ $(md5sum <"$name") == "$earlier_sum" ]]; then
    echo "the earlier file"
  elif [[ $(stat -L -c %s "$name") -lt 44 ]]; then
    echo "$(stat -L -c %s "$name") bytes"
  else
    local declared
    declared=$(od -An -tu4 -j40 -N4 "$name" | tr -d ' ')
    echo "$(stat -L -c %s "$name") bytes, header declares $((declared + 44))"
  fi
}
# Whether the earlier file survived at path $1 (n/a without one).
earlier() {
  [[ -e $1 ]] && [[ $(md5sum <"$1") == "$earlier_sum" ]] && echo kept || echo lost
}
extras() { # files beside the name other than those expected
  find "$1" -maxdepth 1 -name '.*ampcon-*' | wc -l
}
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

# Starts ampcon in the background with its progress into a FIFO, reads Bytes of it and stops
# reading: the run then stalls midway through its pass until the FIFO is drained.
stall() { # bytes, args...
  local bytes=$1
  shift
  rm -f progress
  mkfifo progress
  # Started with every signal at its default (a background job of a script ignores SIGINT).
  env --default-signal "$ampcon" "$@" >progress 2>/dev/null &
  pid=$!
  exec 3<progress
  head -c "$bytes" <&3 >/dev/null
  sleep 0.3
}
finish() { # drains the progress and sets code to the exit code (a signal's as -n)
  cat <&3 >/dev/null &
  code=0
  wait "$pid" 2>/dev/null || code=$?
  exec 3<&-
  if ((code > 128)); then code=-$((code - 128)); fi
}

echo "| case | exit | left at the output name | earlier file | hidden files left |"
echo "|---|---|---|---|---|"

# Disk full midway: a 120 MB tmpfs for a 158.8 MB output.
mkdir small
mount -t tmpfs -o size=120m tmpfs small
cp earlier.bin small/out.wav
code=0
"$ampcon" /i=in.wav /o=small/out.wav /b=5 /l=0.9 /y >/dev/null || code=$?
row "/y over an earlier file, disk full midway" "$code" "$(state small/out.wav)" \
  "$(earlier small/out.wav)" "$(extras small)"
umount small

cp earlier.bin out.wav
code=0
"$ampcon" /i=float.wav /o=out.wav /b=5 /l=0.9 /y >/dev/null || code=$?
row "/y over an earlier file, float input with 3e38 at 9:00" "$code" "$(state out.wav)" \
  "$(earlier out.wav)" "$(extras .)"

# Folder not writable by the user, the file writable: in place, as nobody.
mkdir locked
cp earlier.bin locked/out.wav
chown nobody locked/out.wav
chmod 644 float.wav in.wav
code=0
su -s /bin/sh nobody -c "'$ampcon' /i=$work/float.wav /o=$work/locked/out.wav /b=5 /l=0.9 /y" \
  >/dev/null || code=$?
row "the same, folder not writable by the user, file writable" "$code" \
  "$(state locked/out.wav)" "$(earlier locked/out.wav)" "$(extras locked)"

for signal in TERM INT HUP KILL; do
  cp earlier.bin out.wav
  stall 300000 /i=in.wav /o=out.wav /b=5 /l=0.9 /y
  kill -s "$signal" "$pid"
  finish
  row "SIG$signal midway through a replacement" "$code" "$(state out.wav)" "$(earlier out.wav)" \
    "$(extras .)"
done

# Through a symbolic link, the run fails.
mkdir -p takes
cp earlier.bin takes/take.wav
ln -sfn takes/take.wav link.wav
code=0
"$ampcon" /i=float.wav /o=link.wav /b=5 /l=0.9 /y >/dev/null || code=$?
row "/y through a symbolic link, run fails" "$code" \
  "$([[ -L link.wav ]] && echo "link kept, target: $(state link.wav)" || echo "link gone")" \
  "$(earlier takes/take.wav)" "$(extras takes)"

# The input truncated while the boost pass reads it.
rm -f out.wav
cp in.wav shrinking.wav
stall 300000 /i=shrinking.wav /o=out.wav /b=5 /l=0.9 /y
truncate -s 111000000 shrinking.wav
finish
row "input truncated while the boost pass reads it" "$code" "$(state out.wav)" "n/a" "$(extras .)"

# Two runs on one name, the first paused midway while the second finishes.
cp earlier.bin out.wav
"$ampcon" /i=in.wav /o=ref-first.wav /b=5 /l=0.9 /y >/dev/null
"$ampcon" /i=in.wav /o=ref-second.wav /b=2 /l=0.9 /y >/dev/null
stall 300000 /i=in.wav /o=out.wav /b=5 /l=0.9 /y
code2=0
"$ampcon" /i=in.wav /o=out.wav /b=2 /l=0.9 /y >/dev/null || code2=$?
finish
code1=$code
if cmp -s out.wav ref-first.wav; then
  whole="the first run's whole output"
elif cmp -s out.wav ref-second.wav; then
  whole="the second run's whole output"
else
  whole="a splice: $(state out.wav)"
fi
fate="replaced by a whole output"
[[ $whole == a\ splice* ]] && fate=lost
row "two runs on one name, one paused midway" "$code1 and $code2" "$whole" "$fate" "$(extras .)"
