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
# Button pictures, 16 x 16.
$c -size 16x16 xc:none -fill '#d92b2b' -draw "circle 7.5,7.5 7.5,0.5" -stroke white -strokewidth 2 \
   -draw "line 4.5,4.5 10.5,10.5" -draw "line 10.5,4.5 4.5,10.5" close.png
$c -size 16x16 xc:none -fill '#2a62c9' -draw "roundrectangle 1,1 14,14 3,3" -fill white \
   -font DejaVu-Sans-Bold -pointsize 12 -gravity center -annotate +0+0 '?' tutorial.png
$c -size 16x16 xc:none -fill '#2f8fd8' -stroke '#17507d' -draw "circle 7.5,7.5 7.5,1" -fill none -stroke white \
   -draw "ellipse 7.5,7.5 3,6.5 0,360" -draw "line 1.5,7.5 13.5,7.5" -draw "line 2.5,4.5 12.5,4.5" \
   -draw "line 2.5,10.5 12.5,10.5" checkdomain.png
$c -size 16x16 xc:none -fill '#29407a' -draw "roundrectangle 1,1 14,14 2,2" -fill '#dfe7f5' \
   -draw "rectangle 4,2 11,6" -fill white -draw "rectangle 3,9 12,14" -fill '#29407a' -draw "rectangle 9,3 10,5" savepage.png
$c -size 16x16 xc:none -fill white -stroke '#b3261e' -draw "polygon 2.5,0.5 10.5,0.5 13.5,3.5 13.5,15.5 2.5,15.5" \
   -stroke none -fill '#b3261e' -draw "rectangle 3,8 13,12" -fill white -draw "rectangle 5,9 6,11" \
   -draw "rectangle 8,9 9,11" -draw "rectangle 11,9 12,11" savepdf.png
$c -size 16x16 xc:none -fill none -stroke '#1e8a3c' -strokewidth 2 -draw "arc 1,3 15,17 180,360" \
   -stroke '#e0a100' -strokewidth 2 -draw "line 8,10 12,4" -fill '#333333' -stroke none -draw "circle 8,10 8,8.5" speed.png
$c -size 16x16 xc:none -fill '#e03c31' -draw "circle 7.5,6 7.5,1" -draw "polygon 3,8 12,8 7.5,15" \
   -fill white -draw "circle 7.5,6 7.5,4" iplocation.png
# The About window's picture, 74 x 65: an umbrella.
$c -size 74x65 xc:none \
   -fill '#2a62c9' -stroke '#17407d' -strokewidth 2 \
   -draw "path 'M 5,32 A 32,28 0 0 1 69,32 Q 61,27 53,32 Q 45,27 37,32 Q 29,27 21,32 Q 13,27 5,32 Z'" \
   -fill none -stroke '#7a3fd1' -strokewidth 3 -draw "line 37,32 37,55" -draw "arc 27,49 37,61 0,180" \
   -stroke '#ffffff90' -strokewidth 2 -draw "line 37,6 37,30" -draw "line 37,6 21,31" -draw "line 37,6 53,31" \
   -depth 8 about.png
ls -l
