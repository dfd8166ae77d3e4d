#!/usr/bin/env bash
# Takes the screenshot that the AppStream file names (packaging/screenshots/tessaly-window.png):
# the window of the program in build/ under Xvfb, showing the gallery of a page of landscape
# pictures that this script draws. The PNG is kept in the repository; run this again when the
# window changes. Needs a built tree (scripts/build.sh), rsvg-convert (librsvg2-bin), xvfb-run,
# xwininfo (x11-utils) and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${TESSALY_BUILD_DIR:-build}/tessaly")"
out="$(realpath packaging/screenshots)/tessaly-window.png"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/page" "$work/home"

# Eight small landscapes: a sky, a sun and two hills, each in other colours and sizes.
skies=("#7ec8f0 #e8f6ff" "#ff9a62 #ffe3b3" "#304a8c #9bb7e8" "#ffb3c7 #fff0f4"
       "#5fb4f5 #d2ecff" "#f27c3a #ffd27a" "#8fd3c7 #f0fff9" "#6b5bb5 #f5b3a0")
hills=("#2f9e5a #1d6b3b" "#8a5a2b #5a3a1a" "#26415e #162638" "#7bbf6a #4e8f42"
       "#3f8f4f #2b6b3a" "#a0522d #6b3519" "#2f7f6f #1f5a4e" "#3b2f6b #241c45")
page='<!DOCTYPE html><html><head><meta charset="utf-8"><title>Landscapes</title></head><body><h1>Landscapes</h1>'
for i in "${!skies[@]}"; do
  read -r sky1 sky2 <<<"${skies[$i]}"
  read -r hill1 hill2 <<<"${hills[$i]}"
  w=$((480 + i * 40)) h=$((320 + (i % 3) * 40))
  cat >"$work/p$i.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="$h" viewBox="0 0 480 320" preserveAspectRatio="none">
  <defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="$sky1"/><stop offset="1" stop-color="$sky2"/></linearGradient></defs>
  <rect width="480" height="320" fill="url(#s)"/>
  <circle cx="$((120 + i * 30))" cy="$((80 + (i % 2) * 30))" r="34" fill="#fff1a8" opacity="0.9"/>
  <path d="M0 230 Q120 $((150 + i * 5)) 240 220 T480 $((190 + i * 4)) V320 H0 Z" fill="$hill1"/>
  <path d="M0 280 Q160 $((220 - i * 3)) 300 270 T480 260 V320 H0 Z" fill="$hill2"/>
</svg>
SVG
  rsvg-convert "$work/p$i.svg" --output "$work/page/p$i.png"
  page+="<img src=\"p$i.png\">"
done
echo "$page</body></html>" >"$work/page/index.html"

cat >"$work/shot.sh" <<SHOT
"$program" --link-gallery "$work/page/index.html" 2>"$work/stderr" &
pid=\$!
id=""
for _ in \$(seq 1 300); do
  [ -s "$work/home/link" ] && id=\$(xwininfo -root -tree | awk '/"Tessaly"/ {print \$1; exit}')
  [ -n "\$id" ] && break
  sleep 0.1
done
sleep 3  # the thumbnails fade in
[ -n "\$id" ] && import -window "\$id" "$out"
kill \$pid
wait \$pid 2>/dev/null || true
[ -n "\$id" ]
SHOT
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  TESSALY_LINK_REPORT="$work/home/link" TESSALY_RESOURCES="$(dirname "$program")" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/shot.sh" || { cat "$work/stderr"; exit 1; }
echo "$out: $(identify -format '%wx%h' "$out")"
