#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The lint stage: every C and C++ file of the tree formatted as .clang-format
# says, and clean under the clang-tidy checks of .clang-tidy (over the files
# of a release build's compile_commands.json, the tree's own headers
# included). Fails on the first kind of finding it meets.
# Usage: scripts/lint.sh   (builds into build/lint)
# Outside CI, clang-tidy looks only at the sources changed since the branch
# left main (SUBDEC_LINT_ALL=1 for every file); CI always checks them all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${SUBDEC_JOBS:-$(nproc)}

echo "clang-format: $(clang-format --version)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.h' ':!:fuzz/corpus/*')
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$log"; then
  grep -E '^[^ ].*error:' "$log" | sed -E 's/:[0-9]+:[0-9]+: error:.*//' | sort -u |
    sed 's/^/  not formatted: /'
  echo "clang-format: run clang-format -i on the files above" >&2
  exit 1
fi
echo "clang-format: ${#files[@]} files formatted"

build=build/lint
# The compile commands of every target, generated sources built so that each
# file's includes resolve.
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
       cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  exit 1
fi
echo "clang-tidy: $(clang-tidy --version | grep -m1 version)"
# Only the tree's own files: not the generated header checks of the build.
scope="^$top/(ass|pgs|dvb|idxsub|host|fuzz|tests|tools|bench)/"
if [ "${CI:-}" != true ] && [ -z "${SUBDEC_LINT_ALL:-}" ] &&
   base=$(git merge-base HEAD main 2>/dev/null) && [ "$base" != "$(git rev-parse HEAD)" ]; then
  mapfile -t changed < <({ git diff --name-only "$base" -- '*.cc'; git ls-files --others --exclude-standard '*.cc'; } |
    grep -E '^(ass|pgs|dvb|idxsub|host|fuzz|tests|tools|bench)/' | sort -u || true)
  if [ ${#changed[@]} -eq 0 ]; then
    echo "clang-tidy: no source changed since main (SUBDEC_LINT_ALL=1 checks every file)"
    exit 0
  fi
  scope="^$top/($(printf '%s|' "${changed[@]}" | sed 's/[.]/[.]/g; s/|$//'))\$"
  echo "clang-tidy: the ${#changed[@]} sources changed since main"
fi
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "$scope" >"$log" 2>&1; then
  grep -E '(warning|error):' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u | head -n 60
  echo "clang-tidy: findings above (checks in .clang-tidy)" >&2
  exit 1
fi
echo "clang-tidy: clean"
