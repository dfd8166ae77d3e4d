#!/usr/bin/env bash
# Renders the program icon (packaging/icons/org.tessaly.Tessaly.svg) into the PNG sizes the
# desktop's hicolor theme and the windows use. The PNGs are kept in the repository; run this
# again after changing the SVG. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
svg=packaging/icons/org.tessaly.Tessaly.svg
for size in 16 32 48 64 128 256; do
  dir=packaging/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" "$svg" --output "$dir/org.tessaly.Tessaly.png"
done
# The window icons, read from the resource folder.
for size in 16 32 64; do
  cp "packaging/icons/hicolor/${size}x${size}/apps/org.tessaly.Tessaly.png" "resources/ship/icons/tessaly-$size.png"
done
