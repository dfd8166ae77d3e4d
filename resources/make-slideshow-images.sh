#!/usr/bin/env bash
# Draws the slideshow toolbar pictures and the waiting picture of the post form pages with
# ImageMagick. The GIF files are kept in the repository; run this again only to change them.
# Sizes: buttons 30 x 32, separators 5 x 32, as the slideshow page writes them.
set -euo pipefail
mkdir -p "$(dirname "$0")/ship/Images"
cd "$(dirname "$0")/ship/Images"
c=convert
bg='#fcf9e8'
ink='#2c4f8a'
button() {  # name, drawing options...
  local name=$1; shift
  $c -size 30x32 xc:"$bg" -fill '#e9eef7' -stroke '#9fb1cf' -draw "roundrectangle 1,2 28,29 4,4" \
     -stroke none -fill "$ink" "$@" "$name"
}
button toolplay.gif -draw "polygon 11,9 11,23 22,16"
button toolstop.gif -draw "rectangle 10,10 20,21"
button toolprev.gif -draw "rectangle 8,10 10,22" -draw "polygon 21,10 21,22 12,16"
button toolnext.gif -draw "rectangle 20,10 22,22" -draw "polygon 9,10 9,22 18,16"
magnifier=(-fill none -stroke "$ink" -strokewidth 2 -draw "circle 13,14 13,8" -draw "line 17,19 23,25" -stroke none)
button toolin.gif "${magnifier[@]}" -fill "$ink" -draw "rectangle 10,13 16,14" -draw "rectangle 12.5,11 13.5,17"
button toolout.gif "${magnifier[@]}" -fill "$ink" -draw "rectangle 10,13 16,14"
button toolreset.gif "${magnifier[@]}" -fill "$ink" -draw "rectangle 10,12 16,12.8" -draw "rectangle 10,15 16,15.8"
$c -size 5x32 xc:"$bg" -fill '#b9b39a' -draw "rectangle 2,4 2,27" toolsep.gif
# Waiting picture: a ring of eight dots, the bright one going round (32 x 32, looping).
frames=()
for i in 0 1 2 3 4 5 6 7; do
  args=()
  for j in 0 1 2 3 4 5 6 7; do
    read -r x y < <(awk -v j=$j 'BEGIN{a=j*3.14159265/4; printf "%.1f %.1f\n", 16+11*cos(a), 16+11*sin(a)}')
    if [ "$j" -eq "$i" ]; then col="$ink"; else col='#c5d0e3'; fi
    args+=(-fill "$col" -draw "circle $x,$y $x,$(awk -v y=$y 'BEGIN{print y+3}')")
  done
  $c -size 32x32 xc:white "${args[@]}" frame$i.gif
  frames+=(frame$i.gif)
done
$c -delay 10 -loop 0 "${frames[@]}" loading.gif
rm -f "${frames[@]}"
identify toolplay.gif toolstop.gif toolsep.gif toolprev.gif toolnext.gif toolin.gif toolout.gif toolreset.gif loading.gif | cut -c1-60
