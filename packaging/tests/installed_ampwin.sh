#!/usr/bin/env bash
# Starts the installed ampwin on a virtual X server: beside the installed ampcon its window
# appears; copied alone into an empty folder it shows the "Error" box of the missing console
# program and ends with exit code 1 once the box is answered. Waits on the windows themselves
# (xdotool search --sync), not on a guessed time.
#   installed_ampwin.sh PREFIX      (runs itself under xvfb-run)
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need xvfb-run xvfb xdotool xdotool
# On a virtual X server of its own: the script runs itself again under xvfb-run.
if [[ -z ${AMPLIVA_ON_XVFB:-} ]]; then
  AMPLIVA_ON_XVFB=1 exec xvfb-run -a bash "$0" "$@"
fi
prefix=$1
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb

# The first window to appear, the main window or the box of the missing console program, as
# "id title"; waited for up to 30 seconds.
MainTitle="Intermediate GUI for Ampliva CLI"
first_window() {
  local id
  id=$(timeout 30 xdotool search --sync --onlyvisible --name "^($MainTitle|Error)\$" |
    head -n 1) || true
  [[ -n $id ]] && echo "$id $(xdotool getwindowname "$id")"
  return 0
}

"$prefix/bin/ampwin" &
pid=$!
window=$(first_window)
if [[ $window != *" $MainTitle" ]]; then
  echo "the installed ampwin showed no window of its own: ${window:-none}"
  exit 1
fi
kill -0 "$pid"
kill "$pid"
wait "$pid" || true
pid=

cp "$prefix/bin/ampwin" "$work/ampwin"
"$work/ampwin" &
pid=$!
window=$(first_window)
if [[ $window != *" Error" ]]; then
  echo "ampwin without ampcon showed no error box: ${window:-none}"
  exit 1
fi
box=${window%% *}
# Enter answers the box; the key goes up only after the program is gone, so no release.
xdotool keydown --window "$box" Return
status=0
wait "$pid" || status=$?
pid=
[[ $status == 1 ]] || { echo "ampwin without ampcon ended with $status, not 1"; exit 1; }
echo "installed ampwin: finds ampcon beside it; alone it ends with exit code 1"
