#!/usr/bin/env bash
# The installed bash completion of ampcon: it parses (bash -n); called for typed lines, it offers
# the right replies; and typed into a real interactive bash on a pseudo-terminal with Tab, the
# names it completes reach the program unchanged.
#   completion.sh PREFIX
set -euo pipefail
prefix=$(cd "$1" && pwd)
completion="$prefix/share/bash-completion/completions/ampcon"
[[ -f $completion ]] || { echo "not installed: $completion"; exit 1; }
bash -n "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A known order of file names and a locale that reads the non-ASCII name as one letter.
export LC_ALL=C.UTF-8
files="$work/files"
mkdir -p "$files/My Recordings"
touch "$files/My Recordings/take 2.wav" "$files/take 1.wav" "$files/it's \"live\".wav" \
  "$files/Überspielung.wav" "$files/notes.txt" "$files/B.WAV" "$files/-lead.wav"
cd "$files"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- The completion function called for a typed line (the text up to the cursor).
# Columns: line typed | replies, joined by "|" | options the completion set. A line that begins
# with "nobreak:" is completed with = taken out of the word break characters.
all_slash='/i=|/o=|/b=|/l=|/a=|/m=|/u=|/p=|/t=|/y|/r|/r=json|/f=|/g|/n|/d'
all_dash='-i=|-o=|-b=|-l=|-a=|-m=|-u=|-p=|-t=|-y|-r|-r=json|-f=|-g|-n|-d'
wav_first='-lead.wav|B.WAV|it'"'"'s "live".wav|take 1.wav|Überspielung.wav|My Recordings|notes.txt'
function_cases=(
  "ampcon |$all_slash|$all_dash|"
  "ampcon /|$all_slash|"
  "ampcon -|$all_dash|"
  "ampcon -I|-I=|nospace"
  "ampcon /Y|/Y|"
  "ampcon /i=a.wav -O=b.wav /T=2 /y /|/b=|/l=|/a=|/m=|/u=|/p=|/r|/r=json|/f=|/g|/n|/d|"
  "ampcon /b=5 -L=0.9 -|-i=|-o=|-a=|-m=|-u=|-p=|-t=|-y|-r|-r=json|-f=|-g|-n|-d|"
  "ampcon /i=a.wav /U=-16 -p=-1 /R /|/o=|/b=|/l=|/a=|/m=|/t=|/y|/f=|/g|/n|/d|"
  "ampcon /i=a.wav -r=json /|/o=|/b=|/l=|/a=|/m=|/u=|/p=|/t=|/y|/f=|/g|/n|/d|"
  "ampcon /f=My /o=out /u=-16 /g /|/i=|/b=|/l=|/a=|/m=|/p=|/t=|/y|/r|/r=json|/n|/d|"
  "ampcon /f=|My Recordings|filenames nosort"
  "ampcon -F=My|My Recordings|filenames nosort"
  "ampcon /u|/u=|nospace"
  "ampcon -P|-P=|nospace"
  "ampcon /r|/r|/r=json|"
  "ampcon -R=|json|"
  "ampcon /r=j|json|"
  "ampcon /r=x|"
  "ampcon /u=|"
  "ampcon /p=|"
  "ampcon /i= /i|/i=|nospace"
  "ampcon /i=|$wav_first|filenames nosort"
  "ampcon -O=|$wav_first|filenames nosort"
  "ampcon /i=My\\ R|My Recordings|filenames nosort"
  "ampcon \"/o=My R|/o=My Recordings/|filenames nosort nospace"
  "ampcon /i=\"My Recordings/t|My Recordings/take 2.wav|filenames nosort"
  "ampcon /i='My Recordings'/|My Recordings/take 2.wav|filenames nosort"
  "ampcon /i=it\\'s|it's \"live\".wav|filenames nosort"
  "ampcon /i=\"it's \\\"|it's \"live\".wav|filenames nosort"
  "ampcon /i=Über|Überspielung.wav|filenames nosort"
  "ampcon /i=-|-lead.wav|filenames nosort"
  "ampcon /i=b|filenames nosort"
  "ampcon /i=missing|filenames nosort"
  "ampcon /t=|f|2|3|4|"
  "ampcon -T=4|4|"
  "ampcon /t=x|"
  "ampcon /b=|"
  "ampcon /x=|"
  "ampcon original.wav|"
  "nobreak:ampcon /i=take|/i=take 1.wav|filenames nosort"
  "nobreak:ampcon /t=|/t=f|/t=2|/t=3|/t=4|"
  "nobreak:ampcon -r=|-r=json|"
)

check_function() (
  # compopt works only inside a completion started by readline; here it notes its options.
  options=()
  # shellcheck disable=SC2317 # called by the completion
  compopt() {
    local word
    for word in "$@"; do [[ $word == -o ]] || options+=("$word"); done
  }
  # shellcheck source=/dev/null
  source "$completion"
  for case in "${function_cases[@]}"; do
    line=${case%%|*}
    want=${case#*|}
    COMP_WORDBREAKS=$' \t\n"\'@><=;|&(:'
    if [[ $line == nobreak:* ]]; then
      line=${line#nobreak:}
      COMP_WORDBREAKS=$' \t\n"\'@><;|&(:'
    fi
    options=()
    COMP_LINE=$line COMP_POINT=${#line}
    _ampcon
    got=$(printf '%s|' "${COMPREPLY[@]}")
    got+=${options[*]}
    [[ ${#COMPREPLY[@]} -eq 0 ]] && got=${options[*]}
    [[ $got == "$want" ]] || fail "typed «$line»: got «$got», want «$want»"
  done
  exit "$failures"
)
check_function || failures=$((failures + $?))

# --- Typed into an interactive bash on a pseudo-terminal, Tab included, and run: the words that
# reach the program. The program is a function that writes its arguments, one per line.
# Columns: keys typed ("<TAB>" for the Tab key) | the arguments received, joined by "|".
typed_cases=(
  "ampcon /i=My<TAB>ta<TAB>/o=out.wav|/i=My Recordings/take 2.wav|/o=out.wav"
  "ampcon \"/i=it<TAB>/t=f|/i=it's \"live\".wav|/t=f"
  "ampcon /i='Üb<TAB>-o='My<TAB><TAB>|/i=Überspielung.wav|-o=My Recordings/take 2.wav"
  "ampcon -i=-l<TAB>/T<TAB>2|-i=-lead.wav|/T=2"
  "ampcon \"/o=My<TAB>t<TAB>/i=B<TAB>|/o=My Recordings/take 2.wav|/i=B.WAV"
  "ampcon /i=x /o=y /b=1 /l=1 /a=1 /m=1 /u=1 /p=1 /r /t=f /f=x /g /n /d /<TAB>|/i=x|/o=y|/b=1|/l=1|/a=1|/m=1|/u=1|/p=1|/r|/t=f|/f=x|/g|/n|/d|/y"
  "ampcon /i=x /o=y /U<TAB>-16 -p<TAB>-1 /r=<TAB>|/i=x|/o=y|/U=-16|-p=-1|/r=json"
  "ampcon /i=x /r=j<TAB>|/i=x|/r=json"
)
rc="$work/rc"
cat >"$rc" <<EOF
source '$completion'
ampcon() { printf '%s\n' "\$@" >'$work/arguments'; }
PS1='\$ '
PROMPT_COMMAND="touch '$work/ready'"
# The typed lines are no one's history.
unset HISTFILE
EOF
# Waits up to 10 s for a file to appear.
await() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}
for case in "${typed_cases[@]}"; do
  keys=${case%%|*}
  want=${case#*|}
  rm -f "$work/ready" "$work/arguments"
  {
    await "$work/ready" && printf '%s\n' "${keys//<TAB>/$'\t'}"
    await "$work/arguments" || true
    printf 'exit\n'
  } | TERM=dumb script -qec "bash --rcfile '$rc' --noprofile -i" /dev/null >"$work/screen" 2>&1 ||
    true
  got=
  [[ -f $work/arguments ]] && got=$(paste -sd '|' "$work/arguments")
  if [[ $got != "$want" ]]; then
    fail "keys «$keys»: got «$got», want «$want»"
    cat -v "$work/screen"
  fi
done

total=$((${#function_cases[@]} + ${#typed_cases[@]}))
echo "completion: $((total - failures)) of $total cases as expected"
((failures == 0))
