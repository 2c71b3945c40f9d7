#!/usr/bin/env bash
# Checks from outside where ampcon's output lands and what is left after it, on the cases the
# end-to-end tests pin: `..` after another user's link in a shared folder (root and a second user
# as the victim), SIGTERM to ampcon as PID 1 (through a hidden temporary and in place), an ACL
# with group::--- and a user attribute kept with /proc unmounted, a file capability kept, a
# trailing slash, /dev/fd/3 onto a pipe and onto a regular file, and a working folder deeper than
# PATH_MAX. Needs root: it adds the users mallory (the link's owner) and alice (a victim) where
# they are missing, and makes namespaces. Builds the preset release with its tests: the hidden
# temporary case loads tests/NoUnnamedFiles.cpp, which makes the unnamed file fail as on a file
# system without O_TMPFILE.
#   sudo bash scripts/measure-output-safety.sh
# Prints a Markdown table, a row per case, with what was measured: exit code, error line, files.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
[[ $(id -u) == 0 ]] || {
  echo "measure-output-safety: needs root (users, namespaces, capabilities)" >&2
  exit 2
}
bash scripts/setup.sh test python3 util-linux libcap2-bin
cmake --preset release >/dev/null
cmake --build --preset release -j"${AMPLIVA_JOBS:-$(nproc)}" --target ampcon NoUnnamedFiles >/dev/null
ampcon="$root/build/bin/ampcon"
preload="$root/build/tests/libNoUnnamedFiles.so"
scratch="$(mktemp -d /tmp/ampliva-safety-XXXXXX)"
chmod 755 "$scratch"
made_users=()
cleanup() {
  rm -rf "$scratch"
  for user in "${made_users[@]}"; do userdel -r "$user" 2>/dev/null || true; done
}
trap cleanup EXIT
cd "$scratch"
row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }
error_line() { tr -d '\r' | grep -a -o '\*ERROR\*.*' | head -n 1; }
listing() { ls -A "$1" | tr '\n' ' '; }
sox -n -r 8000 -b 16 -c 1 in.wav synth 2 sine 440 vol 0.3
# Ten minutes at 8 kHz: enough progress lines to fill a pipe that nobody reads.
sox -n -r 8000 -b 16 -c 1 long.wav synth 600 sine 440 vol 0.3
chmod 644 ./*.wav
for user in mallory alice; do
  id "$user" >/dev/null 2>&1 || { useradd -m "$user" && made_users+=("$user"); }
done

echo '| case | command | result |'
echo '|---|---|---|'

# --- `..` after another user's link in a sticky shared folder ---------------------------------------
for victim in root alice; do
  shared="$scratch/S-$victim"
  mkdir -p "$shared" && chmod 1777 "$shared"
  home=$(getent passwd "$victim" | cut -d: -f6)
  private="$home/ampliva-private-$$"
  mkdir -p "$private" && chmod 700 "$private" && chown "$victim" "$private"
  printf "the victim's file" >"$home/out-$$.wav" && chown "$victim" "$home/out-$$.wav"
  before=$(sha256sum <"$home/out-$$.wav")
  su mallory -s /bin/sh -c "ln -sfn '$private' '$shared/dl'"
  status=0
  out=$(su "$victim" -s /bin/sh -c "'$ampcon' /i='$scratch/in.wav' /o='$shared/dl/../out-$$.wav' /b=5 /l=0.9 /y" 2>&1) ||
    status=$?
  after=$(sha256sum <"$home/out-$$.wav")
  row "\`..\` after mallory's link, $victim the victim" \
    "\`ampcon /i=in.wav /o=S/dl/../out.wav /b=5 /l=0.9 /y\`" \
    "exit $status, $(error_line <<<"$out" | sed "s#$shared#S#"), the file beside the private folder $([[ $before == "$after" ]] && echo unchanged || echo REPLACED)"
  rm -rf "$private" "$home/out-$$.wav"
done

# --- SIGTERM to ampcon as PID 1 of a PID namespace ------------------------------------------------
for kind in "hidden temporary" "in place"; do
  dir="$scratch/pid1-${kind// /-}"
  mkdir -p "$dir" && chmod 755 "$dir" && cp long.wav "$dir/in.wav"
  printf 'earlier output' >"$dir/out.wav"
  env=() as=()
  if [[ $kind == "in place" ]]; then
    # nobody may write out.wav but create nothing beside it: written in place
    chown nobody "$dir/out.wav"
    as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  else
    env=("LD_PRELOAD=$preload")
  fi
  before=$(listing "$dir")
  # The progress goes into a pipe that is not read for 3 s: the run stalls in the middle of its
  # output, and the signal finds it there.
  (cd "$dir" && {
    status=0
    env "${env[@]}" unshare --pid --fork --kill-child "${as[@]}" \
      "$ampcon" /i=in.wav /o=out.wav /b=5 /l=0.9 /y 2>&1 || status=$?
    echo "$status" >"$dir.status"
  } | { sleep 3; cat >"$dir.log"; }) &
  sleep 1
  during=$(listing "$dir")
  kill -TERM "$(pgrep -n -f "^$ampcon /i=in.wav /o=out.wav")"
  wait
  content=$([[ -s $dir/out.wav ]] && head -c 14 "$dir/out.wav" || echo '(empty)')
  row "SIGTERM to ampcon as PID 1, $kind" "\`unshare --pid --fork ampcon …\`, then \`kill -TERM\`" \
    "exit $(cat "$dir.status"), $(grep -c 'ERROR' "$dir.log" || true) error lines; folder before: $before; during: $during; after: $(listing "$dir"); out.wav: $content"
done

# --- an ACL and a user attribute kept, /proc unmounted -----------------------------------------------
mkdir acl && cp in.wav acl/ && printf x >acl/out.wav
setfacl -m u:nobody:rw,g::---,m::rw acl/out.wav
python3 -c "import os, sys; os.setxattr(sys.argv[1], 'user.note', b'kept')" acl/out.wav
before=$(getfacl -cp acl/out.wav | sort | tr '\n' ' ')
status=0
unshare --mount sh -c "umount -l /proc && '$ampcon' /i=acl/in.wav /o=acl/out.wav /b=5 /l=0.9 /y >/dev/null 2>&1" ||
  status=$?
after=$(getfacl -cp acl/out.wav | sort | tr '\n' ' ')
note=$(python3 -c "import os, sys; print(os.getxattr(sys.argv[1], 'user.note').decode())" acl/out.wav 2>/dev/null || echo lost)
row "ACL with \`group::---\` and \`user.note\`, /proc unmounted" \
  "\`unshare --mount sh -c 'umount -l /proc && ampcon … /y'\`" \
  "exit $status, ACL $([[ $before == "$after" ]] && echo identical || echo CHANGED) ($after), user.note=$note, $(stat -c %s acl/out.wav) bytes"

# --- a file capability kept ----------------------------------------------------------------------
mkdir cap && cp in.wav cap/ && printf x >cap/out.wav
setcap cap_net_raw+ep cap/out.wav
status=0
"$ampcon" /i=cap/in.wav /o=cap/out.wav /b=5 /l=0.9 /y >/dev/null 2>&1 || status=$?
row "a file capability on the output" "\`setcap cap_net_raw+ep out.wav; ampcon … /y\`" \
  "exit $status, capability after: $(getcap cap/out.wav | awk '{ print $2 }'), $(stat -c %s cap/out.wav) bytes"

# --- a trailing slash --------------------------------------------------------------------------------
mkdir slash && cp in.wav slash/
status=0
out=$(cd slash && "$ampcon" /i=in.wav /o=out.wav/ /b=5 /l=0.9 /y 2>&1) || status=$?
row "a trailing slash on the output" "\`ampcon /i=in.wav /o=out.wav/ …\`" \
  "exit $status, $(error_line <<<"$out"), folder: $(listing slash)"

# --- /dev/fd/3 onto a pipe and onto a regular file --------------------------------------------------
mkdir fd && cp in.wav fd/
(cd fd && "$ampcon" /i=in.wav /o=file.wav /b=5 /l=0.9 /y >/dev/null 2>&1)
(cd fd && "$ampcon" /i=in.wav /o=/dev/fd/3 /b=5 /l=0.9 /y 3>&1 >/dev/null 2>&1 | cat >pipe.wav)
pipe_status=${PIPESTATUS[0]}
file_status=0
(cd fd && "$ampcon" /i=in.wav /o=/dev/fd/3 /b=5 /l=0.9 /y 3>held.wav >/dev/null 2>&1) || file_status=$?
row "\`/dev/fd/3\` onto a pipe, and onto a regular file" \
  "\`ampcon … /o=/dev/fd/3 3>&1 \\| cat >pipe.wav\`; \`… 3>held.wav\`" \
  "exit $pipe_status and $file_status; the pipe's stream $(cmp -s fd/file.wav fd/pipe.wav && echo equals || echo DIFFERS) the file output, held.wav $(cmp -s fd/file.wav fd/held.wav && echo equals || echo DIFFERS) it; folder: $(listing fd)"

# --- a working folder deeper than PATH_MAX -----------------------------------------------------------
mkdir deep
(
  cd deep
  segment=$(printf 'd%.0s' $(seq 1 200))
  while ((${#PWD} < 5000)); do mkdir "$segment" && cd "$segment"; done
  cp "$scratch/in.wav" .
  status=0
  "$ampcon" /i=in.wav /o=out.wav /b=5 /l=0.9 /y >/dev/null 2>&1 || status=$?
  row "a working folder ${#PWD} bytes deep" "\`ampcon /i=in.wav /o=out.wav …\` there" \
    "exit $status, out.wav $(stat -c %s out.wav 2>/dev/null || echo missing) bytes"
)
