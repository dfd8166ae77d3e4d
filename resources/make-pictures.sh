#!/usr/bin/env bash
# Draws the window pictures with ImageMagick. The PNG files are kept in the repository; run this
# again only to change them.
set -euo pipefail
cd "$(dirname "$0")/ship/icons"
c=convert
$c -size 1048x768 gradient:'#ffe3f8'-'#d9c8ff' \
   \( -size 1048x768 xc:none -stroke '#ffffff60' -strokewidth 18 \
      -draw "line 0,768 768,0" -draw "line 200,768 968,0" -draw "line 400,768 1048,120" \) -composite background.png
# The window icons (tessaly-16/32/64.png) are rendered from the program icon's SVG by
# packaging/render-icons.sh.
# Button pictures: drawn as SVG in ../icons-src (each with a light halo, so that it keeps its
# contrast on a dark button), rendered at 16 x 16 and at 32 x 32 for a display scale of 2.
for svg in ../../icons-src/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert -w 16 -h 16 "$svg" -o "$name.png"
  rsvg-convert -w 32 -h 32 "$svg" -o "$name@2x.png"
done
# The About window's picture, 74 x 65: an umbrella.
$c -size 74x65 xc:none \
   -fill '#2a62c9' -stroke '#17407d' -strokewidth 2 \
   -draw "path 'M 5,32 A 32,28 0 0 1 69,32 Q 61,27 53,32 Q 45,27 37,32 Q 29,27 21,32 Q 13,27 5,32 Z'" \
   -fill none -stroke '#7a3fd1' -strokewidth 3 -draw "line 37,32 37,55" -draw "arc 27,49 37,61 0,180" \
   -stroke '#ffffff90' -strokewidth 2 -draw "line 37,6 37,30" -draw "line 37,6 21,31" -draw "line 37,6 53,31" \
   -depth 8 about.png
ls -l
