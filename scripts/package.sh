#!/usr/bin/env bash
# Builds the Debian package of Ampliva (ampcon, ampwin, man pages, desktop entry) in build-deb/
# with Debian's hardening flags (the preset package), and checks it with lintian.
#   bash scripts/package.sh
# The package lands in build-deb/ampliva_<version>_amd64.deb; install it with
#   sudo apt install ./build-deb/ampliva_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build package

# The distribution's flags (stack protector, fortified functions, relro and bindnow); the
# optimisation level of the Release build comes after them and stands.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export AMPLIVA_PACKAGE_CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
export AMPLIVA_PACKAGE_LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)"
rm -f build-deb/ampliva_*.deb
cmake --workflow --preset package

deb=(build-deb/ampliva_*_amd64.deb)
# Errors fail the script; warnings and notes are shown.
lintian --fail-on error "${deb[0]}"
echo "Package: ${deb[0]}"
