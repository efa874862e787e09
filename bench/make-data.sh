#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the streams of the peer comparison: PGS .sup files from our own
# encoder (no Debian tool writes PGS), and from them DVD sub-pictures (.mkv)
# and DVB subtitles (.ts, 2-bit) re-encoded by ffmpeg's dvdsub and dvbsub encoders,
# at 720x576 and 1920x1080. With GStreamer's tools (gst-launch-1.0 and the
# dvbsubenc element) also 4-bit DVB streams: GStreamer's own at 720x576 and
# 1920x1080 (a running clock drawn by timeoverlay, one page a second), and
# ffmpeg's dvbsub encoder fed the 1920x1080 one (its 4-bit objects).
#
# Usage: bench/make-data.sh BUILD_DIR [OUT_DIR]
#   BUILD_DIR holds the built bench/subdec_bench_gen; OUT_DIR defaults to
#   BUILD_DIR/bench-data. The files are ~1.8 MB, so they are not committed.
set -eu
build=${1:?usage: make-data.sh BUILD_DIR [OUT_DIR]}
out=${2:-$build/bench-data}
gen=$build/bench/subdec_bench_gen
[ -x "$gen" ] || { echo "build $gen first (cmake --build $build --target subdec_bench_gen)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed for the DVD and DVB streams" >&2; exit 1; }
mkdir -p "$out"
"$gen" "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
for size in 720x576 1920x1080; do
  ff -i "$out/pgs_text_$size.sup" -c:s dvdsub "$out/dvd_text_$size.mkv"
  # From the four-colour DVD pictures: the dvbsub encoder then writes 2-bit
  # objects. From 256-colour input it writes 8-bit strings ending in 00 F0
  # rather than 00 00, which a decoder that follows EN 300 743 reads as a run.
  ff -i "$out/dvd_text_$size.mkv" -c:s dvbsub -f mpegts "$out/dvb_text_$size.ts"
done
if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 dvbsubenc >/dev/null 2>&1; then
  # dvbsubenc gives up on a frame with no opaque pixel: the clock is drawn
  # into every one.
  for spec in 720:576:36 1920:1080:60; do
    w=${spec%%:*} rest=${spec#*:}
    h=${rest%%:*} font=${rest#*:}
    gst-launch-1.0 -q videotestsrc pattern=solid-color foreground-color=0x00000000 num-buffers=40 \
      ! "video/x-raw,format=AYUV,width=$w,height=$h,framerate=1/1" \
      ! timeoverlay font-desc="Sans Bold $font" valignment=bottom ! dvbsubenc ! mpegtsmux \
      ! filesink location="$out/gst_dvb_$h.ts"
  done
  # libavcodec warns of objects one line below its regions: quieted.
  ff -loglevel fatal -i "$out/gst_dvb_1080.ts" -c:s dvbsub -s:s 1920x1080 -f mpegts "$out/dvb_text4_1920x1080.ts"
else
  echo "gst-launch-1.0 with dvbsubenc not found: no GStreamer DVB streams" >&2
fi
ls -l "$out"
