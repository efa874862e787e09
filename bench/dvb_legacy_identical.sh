#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Proves DvbsubtDecode's outputs unchanged between two builds of the library:
# `subdec decode --legacy -v` on every DVB example, sample and generated
# stream, once with the library of OLD_LIB_DIR (a build of the older commit)
# and once with this build's. Compares the PNG files byte for byte, and
# events.json and the log on stderr with source line numbers and block
# addresses masked (they move with any edit). Exit 1 when anything differs.
# Usage: bench/dvb_legacy_identical.sh BUILD OLD_LIB_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
old=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/tools/subdec/subdec
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
inputs=("$top"/examples/ts/*.ts "$top"/examples/dvb/*.ts "$top"/examples/mkv/dvbsub*.mks
        "$top"/../shared/samples/dvb/*.ts "$top"/../shared/samples/mkv/*dvbsub*
        "$build"/bench-data/dvb_*.ts)
mask() { sed -E 's/([A-Za-z_]+):[0-9]+ /\1 /g; s/0x[0-9a-f]{6,}/ADDR/g' "$1"; }
tracks=0 pngs=0 bad=0
for f in "${inputs[@]}"; do
  for s in 0 1 2 3; do
    name=$(basename "$f").$s
    mkdir -p "$work/old" "$work/new"
    (cd "$work/old" && LD_LIBRARY_PATH=$old "$tool" decode "$f" --stream $s --legacy -o "$name" -v \
       >/dev/null 2>"$name.err")
    (cd "$work/new" && "$tool" decode "$f" --stream $s --legacy -o "$name" -v >/dev/null 2>"$name.err")
    [ -f "$work/old/$name/events.json" ] || continue
    tracks=$((tracks + 1))
    pngs=$((pngs + $(ls "$work/old/$name" | grep -c '\.png$')))
    if ! diff -r -q -x events.json -x index.html "$work/old/$name" "$work/new/$name" >/dev/null ||
       ! cmp -s <(mask "$work/old/$name/events.json") <(mask "$work/new/$name/events.json") ||
       ! cmp -s <(mask "$work/old/$name.err") <(mask "$work/new/$name.err"); then
      echo "differs: $f stream $s"
      bad=$((bad + 1))
    fi
  done
done
echo "$tracks tracks, $pngs PNG files compared, $bad differ"
[ $bad -eq 0 ]
