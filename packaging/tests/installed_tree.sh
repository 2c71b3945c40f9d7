#!/usr/bin/env bash
# Installs the build tree into PREFIX and checks the files there; then installs it again with
# DESTDIR and checks that the same tree lands below DESTDIR and nothing beside it.
#   installed_tree.sh BUILD_DIR PREFIX [ampwin]
set -euo pipefail
build=$1 prefix=$2 frontend=${3:-}
destdir="$prefix.destdir"
rm -rf "$prefix" "$destdir"

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(bin/ampcon share/man/man1/ampcon.1.gz share/bash-completion/completions/ampcon
  share/doc/ampliva/README.md share/doc/ampliva/copyright share/doc/ampliva/changelog.gz
  share/doc/ampliva/whole-or-nothing.md share/doc/ampliva/loudness.md)
if [[ $frontend == ampwin ]]; then
  expected+=(bin/ampwin share/man/man1/ampwin.1.gz
    share/applications/org.ampliva.ampwin.desktop
    share/icons/hicolor/scalable/apps/org.ampliva.ampwin.svg
    share/metainfo/org.ampliva.ampwin.metainfo.xml)
fi
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
if [[ $actual != "$(printf '%s\n' "${expected[@]}" | sort)" ]]; then
  echo "installed files differ from the expected ones:"
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") || true
  exit 1
fi

# Programs executable by all, everything else readable by all and not executable.
for file in "${expected[@]}"; do
  mode=$(stat -c %a "$prefix/$file")
  want=644
  [[ $file == bin/* ]] && want=755
  [[ $mode == "$want" ]] || { echo "$file has mode $mode, not $want"; exit 1; }
done

DESTDIR="$destdir" cmake --install "$build" --prefix /usr >/dev/null
[[ $(ls -A "$destdir") == usr ]] || { echo "DESTDIR holds more than usr/: $(ls -A "$destdir")"; exit 1; }
diff <(echo "$actual") <(cd "$destdir/usr" && find . -type f -printf '%P\n' | sort)
rm -rf "$destdir"
echo "installed: ${#expected[@]} files"
