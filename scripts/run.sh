#!/usr/bin/env bash
# Sets up, builds and starts Tessaly with the given command line, e.g.
#   bash scripts/run.sh 'https://example.org/page.html IV'
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/build.sh
# Qt WebEngine's sandbox cannot run as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
exec "${TESSALY_BUILD_DIR:-build}/tessaly" "$@"
