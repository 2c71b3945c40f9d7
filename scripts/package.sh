#!/usr/bin/env bash
# Builds the Debian package of Ampliva (ampcon, ampwin, man pages, desktop entry) in build-deb/
# with Debian's hardening flags, and checks it with lintian.
#   bash scripts/package.sh
# The package lands in build-deb/ampliva_<version>_amd64.deb; install it with
#   sudo apt install ./build-deb/ampliva_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The distribution's flags (stack protector, fortified functions, relro and bindnow); the
# optimisation level of the Release build comes after them and stands.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DAMPLIVA_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/ampliva_*.deb
(cd build-deb && cpack -G DEB)

deb=(build-deb/ampliva_*_amd64.deb)
# Errors fail the script; warnings and notes are shown.
lintian --fail-on error "${deb[0]}"
echo "Package: ${deb[0]}"
