#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, integration, gui) under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
# Configured for /usr, as the package is (the install prefix is compiled in), so that packaging
# after the tests rebuilds nothing. The benchmarks are built too (not run), so they keep up with
# the code they measure.
TESSALY_CMAKE_ARGS="-DTESSALY_WERROR=ON -DTESSALY_BENCHMARKS=ON -DCMAKE_INSTALL_PREFIX=/usr ${TESSALY_CMAKE_ARGS:-}" \
  bash scripts/build.sh
build="${TESSALY_BUILD_DIR:-build}"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb
# Tests that open the maker's site stand it up on loopback; nothing else is ever contacted.
export TESSALY_SITE_ROOT="http://127.0.0.1:9"
# The X server never resets (-noreset): by default it resets whenever its last client leaves,
# and a test program connecting in that moment was refused. A test that fails is still run once
# more before it counts as failed.
xvfb-run -a -s "-screen 0 1280x1024x24 -maxclients 512 -noreset" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 --repeat until-pass:2 \
  -j"${TESSALY_TEST_JOBS:-2}" "$@"
# The Debian package: built, installed on this machine, checked and removed again. Only for a whole
# run (arguments pick tests); TESSALY_SKIP_PACKAGE_TEST=1 leaves it out.
if [ $# -eq 0 ] && [ "${TESSALY_SKIP_PACKAGE_TEST:-0}" != 1 ]; then
  bash scripts/test-package.sh
fi
