#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes every example stream from nothing with Debian's tools:
#   src/sd, src/hd     the source pictures (RGBA PNG, made by src/make_sources.py)
#   vobsub/            DVD sub-pictures from spumux (dvdauthor), extracted to .idx/.sub;
#                      the same pictures re-encoded by ffmpeg's dvdsub encoder
#   pgs/               PGS from tools/subdec/tests/make_pgs.py (no packaged PGS encoder),
#                      as .sup and in M2TS
#   mkv/               Matroska files holding each kind (mkvmerge / ffmpeg)
#   ts/                DVB subtitles in MPEG-TS from ffmpeg's dvbsub encoder
#   dvb/, ass/         made by those families' own make.sh when present
# Usage: examples/make-examples.sh   (needs ffmpeg, dvdauthor, mkvtoolnix, python3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in ffmpeg spumux mkvmerge mkvextract python3; do
  command -v "$tool" >/dev/null || { echo "make-examples: $tool is missing" >&2; exit 1; }
done
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -fflags +bitexact "$@"; }

# ------------------------------------------------------------------ sources
rm -rf "$here/src/sd" "$here/src/hd"
python3 "$here/src/make_sources.py" "$here/src/sd" 720 576
python3 "$here/src/make_sources.py" "$here/src/hd" 1920 1080
# When each picture is shown, in seconds; the third one is a forced caption.
times=("1.00 3.00" "4.00 6.00" "7.00 9.00")

# ------------------------------------------------------------------ DVD (spumux)
# spumux multiplexes sub-pictures into an MPEG-PS that already holds video.
ff -f lavfi -i color=c=black:s=720x576:r=25:d=10 -c:v mpeg2video -b:v 100k -aspect 4:3 \
  -f dvd "$work/video.mpg"
{
  echo '<subpictures><stream>'
  for i in 1 2 3; do
    read -r start end <<<"${times[$((i - 1))]}"
    force=""
    [ "$i" -eq 3 ] && force=' force="yes"'
    printf '<spu start="00:00:0%s" end="00:00:0%s" image="%s"%s/>\n' \
      "$start" "$end" "$here/src/sd/sub$i.png" "$force"
  done
  echo '</stream></subpictures>'
} >"$work/spu.xml"
spumux -m dvd -s 0 "$work/spu.xml" <"$work/video.mpg" >"$work/dvd.mpg" 2>"$work/spumux.log" ||
  { cat "$work/spumux.log" >&2; exit 1; }

# spumux puts the palette into the IFO, not the stream: it numbers the colours
# in the order it meets them (black outline, white fill, grey bar), so the
# .idx gets that palette, as a ripper reading the IFO would write it.
palette="000000, ffffff, 808080, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000"
mkdir -p "$here/vobsub" "$here/mkv" "$here/pgs" "$here/ts"
ff -copyts -i "$work/dvd.mpg" -map 0:s -c:s copy "$work/spumux.mkv"
mkvextract "$work/spumux.mkv" tracks "0:$work/spumux.idx" >/dev/null
cp "$work/spumux.sub" "$here/vobsub/spumux.sub"
sed "1a size: 720x576\\npalette: $palette" "$work/spumux.idx" >"$here/vobsub/spumux.idx"
# The same stream as a ripper without the IFO leaves it: no palette, no size.
cp "$work/spumux.sub" "$here/vobsub/spumux-nopalette.sub"
cp "$work/spumux.idx" "$here/vobsub/spumux-nopalette.idx"
mkvmerge -q --deterministic 6 -o "$here/mkv/vobsub-spumux.mks" "$here/vobsub/spumux.idx"
# All 16 contrast levels, a forced picture, start and stop in two sequences.
bash "$here/vobsub/make-contrast.sh"

# ffmpeg's dvdsub encoder maps every colour to its own fixed 16-colour palette.
ffpal=$(echo "$palette" | tr -d ' ')
ff -copyts -palette "$ffpal" -i "$work/dvd.mpg" -map 0:s -c:s dvdsub -s:s 720x576 \
  -fflags +bitexact -f matroska "$here/mkv/dvdsub-ffmpeg.mks"
mkvextract "$here/mkv/dvdsub-ffmpeg.mks" tracks "0:$here/vobsub/dvdsub-ffmpeg.idx" >/dev/null

# ------------------------------------------------------------------ DVB (ffmpeg)
ff -copyts -palette "$ffpal" -i "$work/dvd.mpg" -map 0:s -c:s dvbsub -s:s 720x576 \
  -muxdelay 0 -muxpreload 0 -metadata:s:s:0 language=eng -f mpegts "$here/ts/dvbsub-ffmpeg.ts"
mkvmerge -q --deterministic 6 -o "$here/mkv/dvbsub-ffmpeg.mks" "$here/ts/dvbsub-ffmpeg.ts"
# Two services on one PID (English on page 1, a second language on page 2
# showing the pictures in another order): each page must come out as its own
# stream.
{
  echo '<subpictures><stream>'
  order=(3 1 2)
  for i in 0 1 2; do
    read -r start end <<<"${times[$i]}"
    printf '<spu start="00:00:0%s" end="00:00:0%s" image="%s"/>\n' \
      "$start" "$end" "$here/src/sd/sub${order[$i]}.png"
  done
  echo '</stream></subpictures>'
} >"$work/spu2.xml"
spumux -m dvd -s 0 "$work/spu2.xml" <"$work/video.mpg" >"$work/dvd2.mpg" 2>"$work/spumux2.log" ||
  { cat "$work/spumux2.log" >&2; exit 1; }
ff -copyts -palette "$ffpal" -i "$work/dvd2.mpg" -map 0:s -c:s dvbsub -s:s 720x576 \
  -muxdelay 0 -muxpreload 0 -f mpegts "$work/dvbsub-second.ts"
python3 "$top/tools/subdec/tests/make_dvb_services.py" "$here/ts/dvbsub-two-services.ts" \
  "eng:$here/ts/dvbsub-ffmpeg.ts" "deu:$work/dvbsub-second.ts"
bash "$here/dvb/make.sh"

# ------------------------------------------------------------------ PGS (own writer)
pgs_args=()
for i in 1 2 3; do
  read -r start end <<<"${times[$((i - 1))]}"
  mark=""
  [ "$i" -eq 3 ] && mark="forced:"
  pgs_args+=("$start:$end:$mark$here/src/hd/sub$i.png")
done
python3 "$top/tools/subdec/tests/make_pgs.py" "$here/pgs/subdec-hd.sup" "${pgs_args[@]}"
mkvmerge -q --deterministic 6 -o "$here/mkv/pgs.mks" "$here/pgs/subdec-hd.sup"
# Blu-ray's own container: ffmpeg's TS muxer in M2TS mode (192-byte packets).
ff -copyts -i "$here/pgs/subdec-hd.sup" -map 0 -c copy -muxdelay 0 -muxpreload 0 -mpegts_m2ts_mode 1 \
  -f mpegts "$here/pgs/subdec-hd.m2ts"

# ------------------------------------------------------------------ ASS
sh "$here/ass/make.sh"
cat >"$work/lines.srt" <<'SRT'
1
00:00:01,000 --> 00:00:03,000
First line, <i>in italics</i>

2
00:00:04,000 --> 00:00:06,500
Two lines
of text

3
00:00:07,000 --> 00:00:09,000
<b>Bold</b> and plain
SRT
ff -i "$work/lines.srt" -c:s ass "$work/lines.ass"
mkvmerge -q --deterministic 6 -o "$here/mkv/ass.mks" --language 0:eng "$work/lines.ass"

echo "examples written under $here"
