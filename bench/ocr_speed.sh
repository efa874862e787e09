#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# OCR speed: pictures per second that `subdec ocr` reads from a 1920x1080 PGS
# track of known text (tools/convert/tests/make_ocr_tracks.py), on one thread
# and on every core. A benchmark to run by hand, not a test.
#
#   bench/ocr_speed.sh [SUBDEC] [PICTURES]   (defaults: build/release/tools/subdec/subdec, 120)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/release/tools/subdec/subdec}
count=${2:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/tools/convert/tests/make_ocr_tracks.py" "$work" "$count"
cores=$(nproc)
for threads in 1 "$cores"; do
  start=$(date +%s.%N)
  "$tool" ocr -q --force --threads "$threads" --ocr-lang eng "$work/hd.sup" -o "$work/out.srt"
  end=$(date +%s.%N)
  python3 -c "import sys; n, t = int(sys.argv[1]), float(sys.argv[3]) - float(sys.argv[2]); \
print('ocr 1080p PGS: %d pictures, %2d thread(s): %.2f s, %.1f pictures/s' % (n, int(sys.argv[4]), t, n / t))" \
    "$count" "$start" "$end" "$threads"
done
