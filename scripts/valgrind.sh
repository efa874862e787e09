#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs every unit-test program, the fuzz corpus replays and the CLI over the
# examples under valgrind memcheck: any error or definite/indirect leak fails.
# Usage: scripts/valgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
top=$(cd "$(dirname "$0")/.." && pwd)
vg=(valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1)
status=0
log=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$log" "$out"' EXIT
for exe in "$build"/tests/subdec_*_tests; do
  [ -x "$exe" ] || continue
  echo "valgrind $(basename "$exe")"
  # Thread stress tests are for ThreadSanitizer; under valgrind they only crawl.
  if ! "${vg[@]}" "$exe" --gtest_brief=1 --gtest_filter='-*Thread*' >"$log" 2>&1; then
    tail -n 80 "$log"
    status=1
  fi
done
# The fuzz corpora, replayed as ctest runs them (fuzz/CMakeLists.txt).
while IFS= read -r -d '' line; do
  IFS=$'\t' read -r -a cmd <<<"$line"
  echo "valgrind $(basename "${cmd[0]}") (${cmd[-1]#$top/})"
  if ! "${vg[@]}" "${cmd[@]}" >"$log" 2>&1; then
    tail -n 80 "$log"
    status=1
  fi
done < <(ctest --test-dir "$build" -R '^fuzz\.replay\.' --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    sys.stdout.write("\t".join(test["command"]) + "\0")')
cli="$build/tools/subdec/subdec"
if [ ! -x "$cli" ]; then
  echo "no CLI in $build (configured with SUBDEC_TOOLS=OFF?): the examples were not run" >&2
  status=1
else
  while IFS= read -r -d '' f; do
    echo "valgrind subdec decode ${f#$top/}"
    # A decode may fail for a real reason; only memcheck's own exit code counts.
    rc=0
    "${vg[@]/--error-exitcode=1/--error-exitcode=99}" "$cli" decode "$f" \
      -o "$out/$(basename "$f")" --quiet >"$log" 2>&1 || rc=$?
    if [ $rc -eq 99 ]; then
      tail -n 80 "$log"
      status=1
    fi
  done < <(find "$top/examples" -type f \( -name '*.ts' -o -name '*.m2ts' -o -name '*.sup' -o -name '*.idx' \
             -o -name '*.mkv' -o -name '*.mks' -o -name '*.ass' -o -name '*.ssa' \) -print0 | sort -z)
fi
exit $status
