#!/usr/bin/env bash
# The installed desktop entry and AppStream metadata pass their validators without a remark.
#   desktop_files.sh PREFIX
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need desktop-file-validate desktop-file-utils appstreamcli appstream
prefix=$1
entry="$prefix/share/applications/org.ampliva.ampwin.desktop"
metainfo="$prefix/share/metainfo/org.ampliva.ampwin.metainfo.xml"

remarks=$(desktop-file-validate "$entry" 2>&1) || { echo "$remarks"; exit 1; }
[[ -z $remarks ]] || { echo "$remarks"; exit 1; }
grep -qx 'Categories=AudioVideo;Audio;' "$entry"
grep -qx 'Terminal=false' "$entry"
grep -qx 'Icon=org.ampliva.ampwin' "$entry"

appstreamcli validate --no-net "$metainfo"
echo "desktop entry and metainfo valid"
