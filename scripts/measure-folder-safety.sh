#!/usr/bin/env bash
# Checks from outside, as two users in sticky shared folders, what folder runs read and write:
# another user's link to a private recording in the input folder, another user's FIFO at an
# output name (with a reader, and without one), an output folder behind another user's link, an
# output that is a link to another input of the set, the output folder swapped for a link while
# the run waits at its question, names that would drive the terminal, and /r on incomplete
# command lines; then an album's peak memory for 100 and 1,000 short files under `ulimit -n 64`.
# Needs root: it adds the users mallory (who plants things) and alice (the victim) where they are
# missing. Builds the preset release.
#   sudo bash scripts/measure-folder-safety.sh
# Prints a Markdown table, a row per case: the command and what was measured.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
[[ $(id -u) == 0 ]] || {
  echo "measure-folder-safety: needs root (users)" >&2
  exit 2
}
bash scripts/setup.sh test time
cmake --preset release >/dev/null
cmake --build --preset release -j"${AMPLIVA_JOBS:-$(nproc)}" --target ampcon >/dev/null
ampcon="$root/build/bin/ampcon"
scratch="$(mktemp -d /tmp/ampliva-folders-XXXXXX)"
chmod 755 "$scratch"
made_users=()
cleanup() {
  rm -rf "$scratch"
  for user in "${made_users[@]}"; do userdel -r "$user" 2>/dev/null || true; done
}
trap cleanup EXIT
cd "$scratch"
for user in mallory alice; do
  id "$user" >/dev/null 2>&1 || { useradd -m "$user" && made_users+=("$user"); }
done
as() { # as USER COMMAND...: runs COMMAND as USER from the scratch folder
  local user="$1"
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups "$@"
}
row() { printf '| %s | `%s` | %s |\n' "$1" "$2" "$3"; }
lines() { tr '\r' '\n' | grep -a -v '^ *$'; }
error_lines() { lines | grep -a -o '\*ERROR\*.*' | tr '\n' ' ' | sed 's/|/\\|/g'; }
summary() { lines | grep -a 'files done' | head -n 1; }
sox -n -r 8000 -b 16 -c 1 take.wav synth 2 sine 440 vol 0.3
chmod 644 take.wav

echo '| # | command | result |'
echo '|---|---|---|'

# 1: mallory's link to alice's private recording in a sticky input folder.
home=$(getent passwd alice | cut -d: -f6)
mkdir -p "$home/private-$$" && cp take.wav "$home/private-$$/secret.wav"
chown -R alice: "$home/private-$$" && chmod 700 "$home/private-$$" && chmod 600 "$home/private-$$/secret.wav"
mkdir -m 1777 in1 && mkdir -m 755 pub && chown alice: pub
cp take.wav in1/own.wav && chown alice: in1/own.wav
as mallory ln -s "$home/private-$$/secret.wav" in1/zz.wav
status=0
out=$(as alice "$ampcon" /f=in1 /o=pub/out /u=-16 2>&1) || status=$?
row 1 "ampcon /f=in1 /o=pub/out /u=-16 (alice; in1/zz.wav is mallory's link to alice's 0600 file)" \
  "exit $status; zz.wav's row: $(lines <<<"$out" | grep -a '^zz.wav' | tr -s ' '); pub/out: $(ls pub/out | tr '\n' ' ')"
rm -rf "$home/private-$$"

# 2: mallory's FIFO at an output name in a sticky output folder, read by mallory; then none read.
mkdir -m 755 mine && cp take.wav mine/a.wav && cp take.wav mine/b.wav && cp take.wav mine/c.wav
chown -R alice: mine
mkdir -m 1777 shared
as mallory mkfifo -m 666 shared/b.wav
as mallory sh -c 'timeout 120 cat shared/b.wav | wc -c > /tmp/ampliva-fifo-bytes-'$$ &
reader=$!
status=0
out=$(as alice sh -c "umask 077; timeout 120 '$ampcon' /f=mine /o=shared /u=-16 /y" 2>&1) || status=$?
kill "$reader" 2>/dev/null || true
pkill -u mallory -x cat 2>/dev/null || true
wait "$reader" 2>/dev/null || true
got=$(cat /tmp/ampliva-fifo-bytes-$$ 2>/dev/null || echo 0)
rm -f /tmp/ampliva-fifo-bytes-$$
row 2 "umask 077; ampcon /f=mine /o=shared /u=-16 /y (alice; shared/b.wav is mallory's FIFO, mallory reads it)" \
  "exit $status; $(error_lines <<<"$out"); $(summary <<<"$out"); mallory's reader got ${got:-0} bytes"
mkdir -m 700 own && chown alice: own && as alice mkfifo own/b.wav
status=0
start=$(date +%s)
out=$(as alice timeout 120 "$ampcon" /f=mine /o=own /u=-16 /y 2>&1) || status=$?
row 2 "ampcon /f=mine /o=own /u=-16 /y (alice's own FIFO own/b.wav, no reader)" \
  "exit $status after $(($(date +%s) - start)) s; $(error_lines <<<"$out")"

# 3: an output folder behind mallory's link in a sticky folder.
mkdir -m 755 alices && chown alice: alices && mkdir -m 755 alices/sub && chown alice: alices/sub
mkdir -m 1777 sticky
as mallory ln -s "$scratch/alices/sub" sticky/dl
for out_folder in sticky/dl/newdir sticky/dl/../newdir; do
  status=0
  out=$(as alice "$ampcon" /f=mine /o=$out_folder /u=-16 2>&1) || status=$?
  made=$(find "$scratch" -name newdir | sed "s#$scratch/##" | tr '\n' ' ')
  row 3 "ampcon /f=mine /o=$out_folder /u=-16 (alice; dl is mallory's link to alices/sub)" \
    "exit $status; $(error_lines <<<"$out" | sed "s#$scratch#S#g"); folders named newdir: ${made:-none}"
done

# 4: an output that is a link to another input of the set.
mkdir in4 out4 && cp take.wav in4/a.wav && sox take.wav in4/b.wav vol 0.5
ln -s ../in4/b.wav out4/a.wav
before=$(sha256sum <in4/b.wav)
status=0
out=$("$ampcon" /f=in4 /o=out4 /b=2 /l=0.9 /y 2>&1) || status=$?
row 4 "ampcon /f=in4 /o=out4 /b=2 /l=0.9 /y (out4/a.wav -> ../in4/b.wav)" \
  "exit $status; $(error_lines <<<"$out"); $(summary <<<"$out"); in4/b.wav $([[ $(sha256sum <in4/b.wav) == "$before" ]] && echo unchanged || echo REPLACED)"

# 5: root's output folder, owned by mallory in a sticky folder, swapped for a link to a
# root-owned folder while root's run waits at its question.
mkdir -m 1777 s5 && mkdir -m 700 rootonly && printf 'root file' >rootonly/a.wav && cp rootonly/a.wav rootonly/b.wav
mkdir in5 && cp take.wav in5/a.wav && cp take.wav in5/b.wav
as mallory mkdir -m 777 s5/out && as mallory cp take.wav s5/out/a.wav
mkfifo answer5
"$ampcon" /f=in5 /o=s5/out /b=2 /l=0.9 <answer5 >run5.log 2>&1 &
run=$!
exec 7>answer5
for _ in $(seq 100); do grep -q 'overwrite?' run5.log && break || sleep 0.1; done
as mallory sh -c "mv s5/out s5/walked && ln -s '$scratch/rootonly' s5/out"
echo y >&7
exec 7>&-
status=0
wait "$run" || status=$?
row 5 "ampcon /f=in5 /o=s5/out /b=2 /l=0.9 (s5/out swapped for mallory's link to rootonly/ at the question)" \
  "exit $status; rootonly/: $(cat rootonly/a.wav rootonly/b.wav | tr -d '\n') (as before); s5/walked: $(ls s5/walked | tr '\n' ' ')"

# 6: names that would drive the terminal.
mkdir in6
for name in $'clear\e[2J.wav' $'clip\e]52;c;aGk=\a.wav' $'cr\rlf\n.wav' $'rlo\u202e.wav' $'bad\xff.wav'; do
  cp take.wav "in6/$name"
done
printf 'RIFF' >$'in6/broken\e[31m.wav'
status=0
out=$("$ampcon" /f=in6 /o=out6 /u=-16 /r=json 2>&1) || status=$?
raw=$(grep -a -c $'\e\\|\xe2\x80\xae\\|\xff' <<<"$out" || true)
row 6 "ampcon /f=in6 /o=out6 /u=-16 /r=json (names with ESC[2J, ESC]52, CR, LF, U+202E, 0xff)" \
  "exit $status; lines with a raw ESC, U+202E or 0xff byte: $raw; rows as shown: $(lines <<<"$out" | grep -a -E '^(clear|clip|cr|rlo|bad|broken)' | awk '{print $1}' | tr '\n' ' ' | sed 's/|/\\|/g')"

# 7: /r on incomplete command lines.
for args in "/i=take.wav /o=b.wav /b=5 /r=json" "/i=take.wav /a=-6 /r" "/i=take.wav /p=-1 /r"; do
  status=0
  # shellcheck disable=SC2086
  out=$("$ampcon" $args 2>&1) || status=$?
  row 7 "ampcon $args" "exit $status; $(lines <<<"$out" | grep -a -c '^Syntax:') usage text; last line: $(lines <<<"$out" | tail -n 1 | sed 's/|/\\|/g')"
done

# An album of short files under 64 descriptors: its peak memory.
for count in 100 1000; do
  mkdir -p "album$count"
  sox -n -r 8000 -b 16 -c 1 short.wav synth 0.5 sine 440 vol 0.3
  for i in $(seq -w 1 "$count"); do cp short.wav "album$count/$i.wav"; done
  status=0
  /usr/bin/time -f '%M %e' -o "time$count" bash -c "ulimit -n 64; '$ampcon' /f=album$count /o=album$count-out /u=-20 /g >/dev/null" || status=$?
  read -r rss seconds <"time$count"
  row album "ulimit -n 64; ampcon /f=album$count /o=album$count-out /u=-20 /g ($count files of 0.5 s)" \
    "exit $status; peak RSS $(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }') MiB; $seconds s; $(ls "album$count-out" | wc -l) outputs"
done
