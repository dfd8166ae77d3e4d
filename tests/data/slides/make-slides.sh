#!/usr/bin/env bash
# Draws the three slides the slideshow tests play (400 x 300 PNG). Kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
i=1
for col in '#c0392b' '#27864a' '#2c4f8a'; do
  convert -size 400x300 xc:"$col" -fill white -font DejaVu-Sans-Bold -pointsize 120 -gravity center \
    -annotate +0+0 "$i" slide$i.png
  i=$((i+1))
done
