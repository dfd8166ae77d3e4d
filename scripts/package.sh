#!/usr/bin/env bash
# Builds the Debian package build/tessaly_VERSION_amd64.deb (installing under /usr), e.g.
#   bash scripts/package.sh && sudo apt-get install ./build/tessaly_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
build="${TESSALY_BUILD_DIR:-build}"
# The install prefix is compiled into the program (where it finds its resources), so the build
# tree is configured for /usr before the package is made from it.
TESSALY_CMAKE_ARGS="-DCMAKE_INSTALL_PREFIX=/usr ${TESSALY_CMAKE_ARGS:-}" bash scripts/build.sh
(cd "$build" && cpack -G DEB)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
echo "$build/tessaly_${version}_amd64.deb"
