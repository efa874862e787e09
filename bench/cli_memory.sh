#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Peak memory of `subdec decode` on a long HD DVB stream: the 3 pictures of
# examples/pgs/subdec-hd.sup repeated COUNT times (default 1067: 3,201
# 1920x1080 pages, about 35 MB of TS), turned into DVB subtitles by FFmpeg's
# dvbsub encoder. The streams are made in a scratch folder, never committed.
# Usage: bench/cli_memory.sh [SUBDEC] [COUNT]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$top/build/release/tools/subdec/subdec}
count=${2:-1067}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/long_sup.py" "$top/examples/pgs/subdec-hd.sup" "$work/long.sup" "$count"
ffmpeg -v error -y -i "$work/long.sup" -c:s dvbsub -s:s 1920x1080 -f mpegts "$work/long.ts"
pages=$("$tool" info --json "$work/long.ts" | python3 -c \
  'import json,sys; print(json.load(sys.stdin)[0]["streams"][0]["packets"])')
echo "stream: $(du -m "$work/long.ts" | cut -f1) MB, $pages DVB packets (pages and clearing pages)"
for extra in "" --no-images; do
  rm -rf "$work/out"
  /usr/bin/time -f "%M %e" -o "$work/time" "$tool" decode "$work/long.ts" -o "$work/out" --quiet $extra
  read -r kb seconds <"$work/time"
  printf 'decode %-12s peak %6d MB  %6.1f s\n' "${extra:-(pictures)}" $((kb / 1024)) "$seconds"
done
