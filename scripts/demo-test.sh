#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's first command as a new user runs it: a fresh clone of this
# checkout's commit, `bash scripts/demo.sh` in it, then its output folder
# checked: the front page, and for every example it links a review page, an
# events.json with at least one event and, for the bitmap formats, pictures.
# Usage: scripts/demo-test.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/subdec"
cd "$work/subdec"
start=$SECONDS
if ! bash scripts/demo.sh >"$work/demo.log" 2>&1; then
  tail -n 40 "$work/demo.log"
  echo "demo: scripts/demo.sh failed on a fresh clone" >&2
  exit 1
fi
echo "demo: scripts/demo.sh took $((SECONDS - start)) s on a fresh clone"

out=out/demo
status=0
fail() {
  echo "demo: $*" >&2
  status=1
}
[ -f "$out/index.html" ] || fail "no $out/index.html"
grep -q 'failed</li>' "$out/index.html" && fail "an example failed: $(grep -o '<li>[^<]*failed' "$out/index.html")"
examples=0
while read -r name; do
  examples=$((examples + 1))
  dir=$out/$name
  [ -f "$dir/index.html" ] || fail "$name: no index.html"
  events=$(grep -c '"number"' "$dir/events.json" 2>/dev/null || true)
  [ "${events:-0}" -gt 0 ] || fail "$name: no event in events.json"
  case $name in
    *ass*) ;;  # text subtitles: no pictures
    *) [ -n "$(find "$dir" -name '*.png' -print -quit)" ] || fail "$name: no picture" ;;
  esac
done < <(grep -oE 'href="[^"/]+/index.html"' "$out/index.html" | sed -E 's/href="([^"/]+)\/index.html"/\1/')
[ $examples -gt 0 ] || fail "the front page links no example"
[ $status = 0 ] && echo "demo: $examples examples decoded, each with its review page, events and pictures"
exit $status
