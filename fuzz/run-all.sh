#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Robustness run: builds every fuzz target with clang (ASan+UBSan, and a
# MemorySanitizer build when its runtime works here), runs each target for
# SECONDS from its corpus, merges new coverage back into fuzz/corpus/<target>/
# (unless --no-merge), and prints per target: executions, edges covered,
# findings. Then measures every input of the runs' corpora (the seeds and what
# the runs added) with fuzz/slow-inputs.sh: an input slower than --slow-ms
# (default 10 ms), with a peak above 256 MiB or asking for a block above the
# fuzz host's limit is a finding too, printed with its size and kept in
# fuzz/artifacts/slow/<target>/. Exits 1 on any finding.
# Each input may take 1 s (-timeout=1) and no single allocation may reach
# 24 MiB (-malloc_limit_mb=24, the fuzz host's limit, fuzz/fuzz_host.h).
# Usage: fuzz/run-all.sh SECONDS [--no-merge] [--no-msan] [--only TARGET] [--slow-ms N]
set -uo pipefail
shopt -s nullglob
seconds=${1:-60}
shift || true
merge=1
msan=1
only=""
slow_ms=10
while [ $# -gt 0 ]; do
  case $1 in
    --no-merge) merge=0 ;;
    --no-msan) msan=0 ;;
    --only) only=$2; shift ;;
    --slow-ms) slow_ms=$2; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
top=$(cd "$(dirname "$0")/.." && pwd)
base=${SUBDEC_FUZZ_BUILD:-$top/build/fuzz}

build() {  # build DIR SANITIZERS
  cmake -S "$top" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUBDEC_FUZZ=ON \
    -DSUBDEC_FUZZ_SANITIZE="$2" -DSUBDEC_TESTS=OFF -DSUBDEC_TOOLS=OFF -DSUBDEC_BENCH=OFF \
    -DSUBDEC_WERROR="${SUBDEC_WERROR:-OFF}" \
    >"$1.configure.log" 2>&1 && cmake --build "$1" >"$1.build.log" 2>&1
}

mkdir -p "$(dirname "$base")"
if ! build "$base" fuzzer,address,undefined; then
  cat "$base.configure.log" "$base.build.log" | tail -n 40
  exit 1
fi
variants=("asan:$base")
# MemorySanitizer: only when a trivial libFuzzer program links and runs with it.
probe=$(mktemp -d)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}\n' >"$probe/p.cc"
if [ $msan = 0 ]; then
  echo "msan: skipped (--no-msan)"
elif clang++ -fsanitize=fuzzer,memory "$probe/p.cc" -o "$probe/p" >/dev/null 2>&1 &&
   "$probe/p" -runs=1 >/dev/null 2>&1; then
  if build "$base-msan" fuzzer,memory; then
    variants+=("msan:$base-msan")
  else
    echo "msan: build failed, skipped (see $base-msan.build.log)"
  fi
else
  echo "msan: no working MemorySanitizer runtime for libFuzzer here, skipped"
fi
rm -rf "$probe"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
pids=()
runs=()
for variant in "${variants[@]}"; do
  vname=${variant%%:*}
  vdir=${variant#*:}
  for exe in "$vdir"/fuzz/*_fuzz; do
    target=$(basename "$exe" _fuzz)
    [ -n "$only" ] && [ "$only" != "$target" ] && continue
    run=$vname-$target
    mkdir -p "$work/$run/corpus" "$work/$run/artifacts"
    [ -d "$top/fuzz/corpus/$target" ] && cp -r "$top/fuzz/corpus/$target/." "$work/$run/corpus/"
    dict=()
    [ -f "$top/fuzz/$target.dict" ] && dict=(-dict="$top/fuzz/$target.dict")
    ("$exe" "$work/$run/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=1 \
        -rss_limit_mb=1024 -malloc_limit_mb=24 -artifact_prefix="$work/$run/artifacts/" \
        -print_final_stats=1 >"$work/$run/log" 2>&1
     echo $? >"$work/$run/rc") &
    pids+=($!)
    runs+=("$run:$exe:$target")
  done
done
wait "${pids[@]}" 2>/dev/null

logs=$base.logs
rm -rf "$logs"
mkdir -p "$logs"
total=0
printf '%-18s %14s %8s %s\n' target executions edges findings
for entry in "${runs[@]}"; do
  IFS=: read -r run exe target <<<"$entry"
  log=$work/$run/log
  rc=$(cat "$work/$run/rc" 2>/dev/null || echo 1)
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | awk '{print $2}')
  findings=$(find "$work/$run/artifacts" -type f | wc -l)
  printf '%-18s %14s %8s %s\n' "$run" "${execs:-?}" "${edges:-?}" "$findings"
  total=$((total + ${execs:-0}))
  cp "$log" "$logs/$run.log"
  if [ "$rc" != 0 ] || [ "$findings" != 0 ]; then
    status=1
    echo "---- $run failed (exit $rc); last lines:" >&2
    tail -n 50 "$log" >&2
    mkdir -p "$top/fuzz/artifacts/$run"
    cp "$work/$run/artifacts/"* "$top/fuzz/artifacts/$run/" 2>/dev/null &&
      echo "---- crashing inputs kept in fuzz/artifacts/$run/" >&2
  fi
  if [ $merge = 1 ] && [ "${run%%-*}" = asan ]; then
    mkdir -p "$top/fuzz/corpus/$target"
    "$exe" -merge=1 "$top/fuzz/corpus/$target" "$work/$run/corpus" >/dev/null 2>&1 || true
  fi
done
printf '%-18s %14s   (%s s per target, logs in %s)\n' total "$total" "$seconds" "$logs"

# Every input the runs saw as interesting, seeds included, once per target.
mkdir -p "$work/measure"
for entry in "${runs[@]}"; do
  IFS=: read -r run exe target <<<"$entry"
  mkdir -p "$work/measure/$target"
  cp -rn "$work/$run/corpus/." "$work/measure/$target/"
done
echo "slow inputs: over $slow_ms ms, 256 MiB or the block limit is a finding"
only_args=()
[ -n "$only" ] && only_args=(--only "$only")
rm -rf "$top/fuzz/artifacts/slow"
if ! SUBDEC_REPLAY_BUILD=$base-replay bash "$top/fuzz/slow-inputs.sh" --corpora "$work/measure" \
    --max-ms "$slow_ms" --report-ms 10 --max-mib 256 --keep "$top/fuzz/artifacts/slow" \
    "${only_args[@]}"; then
  status=1
  echo "---- slow or large inputs kept in fuzz/artifacts/slow/" >&2
fi
exit $status
