#!/usr/bin/env bash
# Configures and builds Tessaly in build/ (or $TESSALY_BUILD_DIR) with two jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TESSALY_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${TESSALY_BUILD_TYPE:-RelWithDebInfo}" ${TESSALY_CMAKE_ARGS:-}
cmake --build "$build" -j"${TESSALY_JOBS:-2}"
