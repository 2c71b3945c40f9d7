#!/usr/bin/env bash
# Builds the Debian package from the build tree into OUT and checks its fields, its files and
# lintian's verdict (no errors).
#   debian_package.sh BUILD_DIR OUT VERSION
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need dpkg-deb dpkg dpkg-shlibdeps dpkg-dev lintian lintian man man-db
build=$1 out=$2 version=$3
rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb="$out/ampliva_${version}_amd64.deb"
[[ -f $deb ]] || { echo "no $deb"; ls "$out"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == ampliva ]]
[[ $(field Version) == "$version" ]]
[[ $(field Architecture) == amd64 ]]
[[ $(field Section) == sound ]]
[[ $(field Recommends) == "x-terminal-emulator | xterm" ]]
# Computed from the binaries: the C and C++ run times and Qt's widgets.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
  [[ $depends == *"$library ("* ]] || { echo "Depends lacks $library: $depends"; exit 1; }
done

expected="./usr/bin/ampcon
./usr/bin/ampwin
./usr/share/applications/org.ampliva.ampwin.desktop
./usr/share/bash-completion/completions/ampcon
./usr/share/doc/ampliva/README.md
./usr/share/doc/ampliva/changelog.gz
./usr/share/doc/ampliva/copyright
./usr/share/doc/ampliva/loudness.md
./usr/share/doc/ampliva/whole-or-nothing.md
./usr/share/icons/hicolor/scalable/apps/org.ampliva.ampwin.svg
./usr/share/man/man1/ampcon.1.gz
./usr/share/man/man1/ampwin.1.gz
./usr/share/metainfo/org.ampliva.ampwin.metainfo.xml"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [[ $files != "$expected" ]]; then
  echo "package files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$files") || true
  exit 1
fi

# lintian warns when run as root; that line is no finding.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "package $deb: $(wc -l <<<"$files") files, lintian without errors"
