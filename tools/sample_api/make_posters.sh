#!/usr/bin/env bash
# Draws a poster (2:3) and a backdrop (16:9) for every title of the sample catalogue: a coloured
# gradient with the title's English name, so each card of a local run is easy to tell apart; and the
# four artist photos the artists directory hands out (artist-1.png … artist-4.png): a gradient with
# a light head-and-shoulders outline.
# Usage: make_posters.sh <catalogue.json> <media folder>. Writes only the files that are missing,
# and says so in one line only when it draws any.
set -euo pipefail
catalogue="$1"
media="$2"
mkdir -p "$media"
announced=0
announce() {
  if [ "$announced" = 0 ]; then
    echo "setup: drawing the sample catalogue's posters that are missing"
    announced=1
  fi
}
palette=("#1d3557:#e63946" "#2a9d8f:#264653" "#6a4c93:#f4a261" "#0b3954:#bfd7ea" "#7f5539:#ddb892"
         "#3a0ca3:#4cc9f0" "#14213d:#fca311" "#2d6a4f:#95d5b2" "#9d0208:#ffba08" "#40916c:#081c15"
         "#5a189a:#ff6d00" "#003049:#d62828")
titles=$(python3 -c 'import json,sys
for t in json.load(open(sys.argv[1]))["titles"]: print(t["id"], t["title"], sep="\t")' "$catalogue")
i=0
while IFS=$'\t' read -r id title; do
  [ -n "$id" ] || continue
  colours="${palette[$((i % ${#palette[@]}))]}"
  top="${colours%%:*}"
  bottom="${colours##*:}"
  i=$((i + 1))
  poster="$media/poster-$id.png"
  backdrop="$media/backdrop-$id.png"
  if [ ! -f "$poster" ]; then
    announce
    convert -size 300x450 "gradient:$top-$bottom" \
      \( -size 260x240 -background none -fill white -font DejaVu-Sans-Bold -pointsize 36 -gravity center \
         "caption:$title" \) -gravity center -composite -depth 8 "$poster.tmp.png"
    mv "$poster.tmp.png" "$poster"
  fi
  if [ ! -f "$backdrop" ]; then
    announce
    # The name near the top: the hero stage shows a backdrop from its top and lays the cards'
    # captions over its lower part.
    convert -size 540x960 "gradient:$bottom-$top" -rotate 90 \
      \( -size 800x200 -background none -fill white -font DejaVu-Sans-Bold -pointsize 64 -gravity center \
         "caption:$title" \) -gravity north -geometry +0+10 -composite -depth 8 "$backdrop.tmp.png"
    mv "$backdrop.tmp.png" "$backdrop"
  fi
done <<< "$titles"

for n in 1 2 3 4; do
  photo="$media/artist-$n.png"
  if [ ! -f "$photo" ]; then
    announce
    colours="${palette[$((n * 3 % ${#palette[@]}))]}"
    convert -size 240x300 "gradient:${colours%%:*}-${colours##*:}" -fill 'rgba(255,255,255,0.6)' \
      -draw 'circle 120,112 120,62' -draw 'ellipse 120,300 96,92 180,360' -depth 8 "$photo.tmp.png"
    mv "$photo.tmp.png" "$photo"
  fi
done
