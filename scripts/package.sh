#!/usr/bin/env bash
# Builds the Debian package from this checkout: configures the `package` preset (its own
# Release tree, build/package, kept between runs so only what changed is built again),
# builds it and runs cpack, which strips the binaries and computes the shared-library
# dependencies with dpkg-shlibdeps. Prints the package's path last.
# Usage: scripts/package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake --preset package >/dev/null
cmake --build build/package -j "$jobs"
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:.*=//p; s/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/package/CPackConfig.cmake)
rm -f build/package/orvane_*_amd64.deb
(cd build/package && cpack -G DEB >/dev/null)
deb="build/package/orvane_${version}_amd64.deb"
test -f "$deb"
echo "$PWD/$deb"
