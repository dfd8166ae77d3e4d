#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessaly need.
set -euo pipefail
packages=(
  build-essential cmake ccache pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-websockets-dev libqt6opengl6-dev libgl-dev
  libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium firefox-esr xdotool xvfb xauth x11-utils xdg-utils fonts-dejavu-core fonts-liberation2 libxcb1-dev
  scdoc appstream appstream-compose desktop-file-utils man-db librsvg2-bin hicolor-icon-theme
  openssl
  qt6-l10n-tools qt6-translations-l10n libpq-dev postgresql libxml2-dev lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
