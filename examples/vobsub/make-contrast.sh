#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes vobsub/spumux-contrast.idx/.sub: a DVD sub-picture stream from
# dvdauthor's spumux whose five pictures use all 16 contrast levels. Picture
# k (k = 0..4) is a 519x81 box at (100, 400) in three bands of contrast
# 3k+1, 3k+2, 3k+3 (alpha 17 times that), transparent elsewhere; band
# colour: red 16 L, green 255 - 16 L, blue 37 L mod 256 for contrast L. Each
# is shown from 3k+1 s to 3k+3 s (+0.54 s video start): one sequence starts
# it, a later one stops it. The fifth is forced.
# Usage: examples/vobsub/make-contrast.sh   (needs ffmpeg, dvdauthor, mkvtoolnix, python3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -fflags +bitexact "$@"; }
python3 - "$work" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def png(path, w, h, px):
    rows = b''.join(b'\0' + bytes(v for x in range(w) for v in px(x, y)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
for k in range(5):
    def px(x, y, k=k):
        if not (100 <= x < 619 and 400 <= y < 481):
            return (0, 0, 0, 0)
        level = 3 * k + (x - 100) * 3 // 519 + 1
        return (16 * level, 255 - 16 * level, (37 * level) & 255, 17 * level)
    png('%s/c%d.png' % (out, k), 720, 576, px)
PY
ff -f lavfi -i color=c=black:s=720x576:r=25:d=16 -c:v mpeg2video -b:v 100k -aspect 4:3 \
  -f dvd "$work/video.mpg"
{
  echo '<subpictures><stream>'
  for k in 0 1 2 3 4; do
    force=""
    [ "$k" -eq 4 ] && force=' force="yes"'
    printf '<spu start="00:00:%02d.00" end="00:00:%02d.00" image="%s/c%d.png"%s/>\n' \
      $((1 + 3 * k)) $((3 + 3 * k)) "$work" "$k" "$force"
  done
  echo '</stream></subpictures>'
} >"$work/spu.xml"
spumux -m dvd -s 0 "$work/spu.xml" <"$work/video.mpg" >"$work/dvd.mpg" 2>"$work/spumux.log" ||
  { cat "$work/spumux.log" >&2; exit 1; }
ff -copyts -i "$work/dvd.mpg" -map 0:s -c:s copy "$work/contrast.mkv"
mkvextract "$work/contrast.mkv" tracks "0:$work/contrast.idx" >/dev/null
cp "$work/contrast.sub" "$here/spumux-contrast.sub"
# spumux numbers each picture's colours 0, 1, 2 in the order it meets them
# and leaves the palette to the IFO; the .idx gets the three colours of the
# first picture's bands there, as a ripper reading the IFO would write them.
palette="10ef25, 20df4a, 30cf6f, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000"
sed "1a size: 720x576\\npalette: $palette" "$work/contrast.idx" >"$here/spumux-contrast.idx"
