#!/usr/bin/env bash
# A stand-in for ssh that never leaves this machine, for testing remote runs:
#   local-ssh.sh [SSH OPTIONS] [USER@]HOST COMMAND...
# runs COMMAND as sshd would (its words joined by blanks and read by a shell), but on this
# machine, in a scratch folder of HOST's own below $LOCAL_SSH_ROOT that also serves as its home:
# nothing there is shared with the caller's folder, so files must really travel there and back.
set -euo pipefail
root=${LOCAL_SSH_ROOT:?LOCAL_SSH_ROOT names the folder of the stand-in machines}
# ssh's options, those with a value first (attached or as the next word).
while (($#)); do
  case $1 in
    -[BbcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
(($#)) || { echo "local-ssh: no host" >&2; exit 255; }
host=${1#*@}
shift
[[ ${1-} == -- ]] && shift
[[ $host =~ ^[A-Za-z0-9][A-Za-z0-9.-]*$ ]] || { echo "local-ssh: bad host $host" >&2; exit 255; }
home="$root/$host"
mkdir -p "$home"
cd "$home"
echo "$host: $*" >>"$root/commands.log"
# The remote side of ssh receives one command line and hands it to the login shell, which sshd
# names in SHELL (GNU parallel's remote worker starts each job with $SHELL): here that is bash,
# whatever the caller's environment holds.
HOME=$home SHELL=/bin/bash exec /bin/bash -c "$*"
