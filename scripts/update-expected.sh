#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Rewrites tests/expected/outputs.tsv, the table of expected decoder outputs,
# from the examples and ../shared/samples (tests/expected/README.md).
#   scripts/update-expected.sh                 every row
#   scripts/update-expected.sh --kind NAME     only the rows of one kind (e.g. dvb1),
#                                              the other kinds keep theirs
# Builds build/release first. Rows of inputs that are absent here are kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
kind=()
if [ $# -gt 0 ]; then
  [ "$1" = --kind ] && [ $# -eq 2 ] || { echo "usage: $0 [--kind NAME]" >&2; exit 2; }
  kind=(--kind "$2")
fi
build=$top/build/release
cmake --preset release >/dev/null
cmake --build "$build" -j8 --target subdec_expected subdec_expected_dump
dumps=$build/tests/expected/dumps-all
"$build/tests/expected/subdec_expected_dump" --out "$dumps" --examples "$top/examples" \
  --samples "$top/../shared/samples" --all
table=$top/tests/expected/outputs.tsv
"$build/tests/expected/subdec_expected" --dumps "$dumps" --table "$table" --write "$table.new" \
  "${kind[@]}"
mv "$table.new" "$table"
git --no-pager diff --stat -- "$table" || true
