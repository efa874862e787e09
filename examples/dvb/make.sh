#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes the DVB subtitle example stream from two PNG pictures, with Debian's
# tools only: ImageMagick draws the pictures, spumux (dvdauthor) turns them
# into DVD sub-pictures inside an MPEG-PS, and ffmpeg's dvbsub encoder
# re-encodes those as DVB subtitles in an MPEG-TS.
#
# Writes, next to this script: sub1.png sub2.png (the sources), sub1.pam
# sub2.pam (their RGBA pixels, so tests need no PNG reader), pictures.txt (the
# display position of each picture) and dvbsub.ts (the stream).
# Usage: examples/dvb/make.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Hard-edged pictures (no antialiasing: a DVD sub-picture has at most four
# colours). Each has an opaque frame so no decoder trims a transparent border.
convert -size 160x40 xc:none +antialias \
  -fill black -draw "rectangle 0,0 159,39" \
  -fill none -draw "rectangle 4,4 155,35" \
  -fill white -draw "rectangle 10,10 60,29" \
  -fill red -draw "rectangle 70,8 100,31" \
  -fill white -draw "circle 130,20 130,10" \
  -define png:color-type=6 "$here/sub1.png"
convert -size 240x32 xc:black +antialias \
  -fill white -draw "rectangle 2,2 237,29" \
  -fill black -draw "rectangle 20,8 219,23" \
  -fill '#0000ff' -draw "rectangle 100,12 139,19" \
  -define png:color-type=6 "$here/sub2.png"
for p in sub1 sub2; do convert "$here/$p.png" "$here/$p.pam"; done

cat > "$here/pictures.txt" <<'LIST'
# picture x y (display position given to spumux; display 720x576)
sub1 100 460
sub2 240 500
LIST

cat > "$work/spu.xml" <<XML
<subpictures format="PAL">
  <stream>
    <spu start="00:00:01.00" end="00:00:02.50" image="$here/sub1.png" xoffset="100" yoffset="460" force="yes"/>
    <spu start="00:00:03.00" end="00:00:04.50" image="$here/sub2.png" xoffset="240" yoffset="500" force="yes"/>
  </stream>
</subpictures>
XML

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i color=black:s=720x576:r=25 -t 6 \
  -target pal-dvd -f dvd "$work/video.mpg"
spumux -m dvd -s 0 "$work/spu.xml" < "$work/video.mpg" > "$work/withsub.mpg" 2> "$work/spumux.log" \
  || { cat "$work/spumux.log"; exit 1; }
# The sub-pictures carry no palette (spumux writes it to the IFO): give the
# DVD decoder a known one so the colours survive the re-encoding.
ffmpeg -nostdin -hide_banner -loglevel error -palette \
  000000,ffffff,ff0000,0000ff,808080,00ff00,ffff00,00ffff,ff00ff,404040,c0c0c0,800000,008000,000080,808000,800080 \
  -i "$work/withsub.mpg" -map 0:s:0 -c:s dvbsub -s:s 720x576 -f mpegts "$here/dvbsub.ts"
ls -l "$here/dvbsub.ts"
