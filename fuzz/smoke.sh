#!/usr/bin/env bash
# Builds the fuzz targets and runs each one for a fixed time from its corpus.
# Any finding fails the run. Usage: fuzz/smoke.sh [SECONDS_PER_TARGET]
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${SUBDEC_FUZZ_BUILD:-$top/build/fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUBDEC_FUZZ=ON \
  -DSUBDEC_TESTS=OFF -DSUBDEC_TOOLS=OFF -DSUBDEC_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for exe in "$build"/fuzz/*_fuzz; do
  name=$(basename "$exe")
  target=${name%_fuzz}
  corpus=$work/$target
  mkdir -p "$corpus"
  [ -d "$top/fuzz/corpus/$target" ] && cp -r "$top/fuzz/corpus/$target/." "$corpus/"
  dict=()
  [ -f "$top/fuzz/$target.dict" ] && dict=(-dict="$top/fuzz/$target.dict")
  mkdir -p "$work/artifacts-$target"
  if "$exe" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/artifacts-$target/" -print_final_stats=1 >"$work/$target.log" 2>&1; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}')
    echo "fuzz $target: ok, ${execs:-?} executions in ${seconds}s"
  else
    echo "fuzz $target: FINDING" >&2
    tail -n 60 "$work/$target.log" >&2
    ls "$work/artifacts-$target" >&2 || true
    status=1
  fi
done
exit $status
