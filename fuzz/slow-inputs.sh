#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Slow-input check: replays every input of every target's corpus, each in a
# process of its own, with the replay programs of a GCC release build (the
# library as shipped: no sanitizer, no coverage), and prints per target the
# slowest input and the highest peak of resident memory. Inputs slower than
# --report-ms are listed with their size; an input slower than --max-ms, with
# a peak above --max-mib, or asking for a block above the fuzz host's limit
# (fuzz/fuzz_host.h) fails the check.
# Usage: fuzz/slow-inputs.sh [--max-ms N] [--max-mib N] [--report-ms N]
#                            [--corpora DIR] [--only TARGET] [--keep DIR]
#   --corpora DIR  holds one folder per target (default fuzz/corpus)
#   --keep DIR     copies every input over --report-ms or a limit to DIR/<target>/
# Builds into ${SUBDEC_REPLAY_BUILD:-build/replay}.
set -uo pipefail
shopt -s nullglob
max_ms=100
max_mib=256
report_ms=10
only=""
keep=""
top=$(cd "$(dirname "$0")/.." && pwd)
corpora=$top/fuzz/corpus
while [ $# -gt 0 ]; do
  case $1 in
    --max-ms) max_ms=$2; shift ;;
    --max-mib) max_mib=$2; shift ;;
    --report-ms) report_ms=$2; shift ;;
    --corpora) corpora=$2; shift ;;
    --only) only=$2; shift ;;
    --keep) keep=$2; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
build=${SUBDEC_REPLAY_BUILD:-$top/build/replay}

log=$build.log
mkdir -p "$(dirname "$build")"
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUBDEC_TESTS=ON \
         -DSUBDEC_TOOLS=OFF -DSUBDEC_BENCH=OFF -DSUBDEC_FUZZ=OFF \
         -DSUBDEC_WERROR="${SUBDEC_WERROR:-OFF}" &&
       cmake --build "$build" --target subdec_replay_all; } >"$log" 2>&1; then
  tail -n 40 "$log"
  exit 1
fi

status=0
printf '%-15s %7s  %-44s %10s  %s\n' target inputs slowest time "highest peak"
for exe in "$build"/fuzz/replay_*; do
  target=${exe##*/replay_}
  [ -n "$only" ] && [ "$only" != "$target" ] && continue
  dir=$corpora/$target
  out=$(mktemp)
  "$exe" --measure --max-ms "$max_ms" --max-mib "$max_mib" --report-ms "$report_ms" "$dir" >"$out" 2>&1
  rc=$?
  summary=$(grep -E '^[0-9]+ inputs;' "$out")
  if [ -n "$summary" ]; then
    # "N inputs; slowest NAME (S bytes) T ms; highest peak NAME (S bytes) M MiB"
    read -r n _ _ sname ssize _ stime _ _ _ pname psize _ pmib _ <<<"$summary"
    printf '%-15s %7s  %-44s %10s  %s MiB (%s %s bytes)\n' "$target" "$n" \
      "$sname ${ssize#(} bytes" "$stime ms" "$pmib" "$pname" "${psize#(}"
  fi
  grep -vE '^[0-9]+ inputs;' "$out" | sed 's/^/    /'
  if [ -n "$keep" ]; then
    while read -r _ path _; do
      mkdir -p "$keep/$target"
      cp "${path%:}" "$keep/$target/"
    done < <(grep -E '^(slow|OVER) ' "$out")
  fi
  rm -f "$out"
  [ $rc = 0 ] || status=1
done
[ $status = 0 ] || echo "slow-input check failed: an input over $max_ms ms, $max_mib MiB or the block limit"
exit $status
