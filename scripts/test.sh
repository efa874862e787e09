#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what it needs, builds from nothing and runs every check:
#   lint     clang-format check of the tree and clang-tidy (.clang-tidy)
#   unit     release build, all ctest suites (unit, corpus replays, expectation
#            table, artefact, install, tools)
#   asan     the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the thread tests under ThreadSanitizer
#   valgrind the unit programs, the corpus replays and the CLI over the
#            examples under memcheck
#   fuzz     each fuzz target for a short fixed time, then the slow-input check
#   cross    the unit tests, corpus replays and expectation table for 32-bit
#            ARM, 64-bit ARM and big-endian s390x under qemu
#   demo     the README's first command on a fresh clone, its output checked
# Every build has warnings as errors (SUBDEC_WERROR=ON).
# Usage: scripts/test.sh [STAGE...]   (default: all stages)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(lint unit asan tsan valgrind fuzz cross demo)
jobs=${SUBDEC_JOBS:-$(nproc)}
# Warnings fail every build of CI (cmake/SubdecFlags.cmake); the scripts
# called below pass it on.
export SUBDEC_WERROR=ON

bash scripts/deps.sh

configure() {  # configure NAME [cmake args...]: configure and build, quiet unless it fails
  local name=$1
  shift
  local log
  log=$(mktemp)
  if ! { cmake -S "$top" -B "build/$name" -G Ninja -DSUBDEC_WERROR=ON "$@" &&
         cmake --build "build/$name" -j "$jobs"; } \
      >"$log" 2>&1; then
    tail -n 80 "$log"
    rm -f "$log"
    return 1
  fi
  grep -E 'warning:' "$log" | sort -u | head -n 20 || true
  rm -f "$log"
}

for stage in "${stages[@]}"; do
  echo "=== $stage"
  case $stage in
    unit)
      configure release -DCMAKE_BUILD_TYPE=Release
      ctest --test-dir build/release -j "$jobs" --output-on-failure
      ;;
    asan)
      configure asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUBDEC_SANITIZE=address,undefined \
        -DSUBDEC_BENCH=OFF
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/asan -j "$jobs" --output-on-failure
      ;;
    tsan)
      configure tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUBDEC_SANITIZE=thread \
        -DSUBDEC_BENCH=OFF -DSUBDEC_TOOLS=OFF
      TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L unit
      ;;
    valgrind)
      configure debug -DCMAKE_BUILD_TYPE=Debug -DSUBDEC_BENCH=OFF -DSUBDEC_TOOLS=ON
      bash scripts/valgrind.sh build/debug
      ;;
    fuzz)
      bash fuzz/smoke.sh "${SUBDEC_FUZZ_SECONDS:-30}"
      ;;
    cross)
      # The expectation table runs there too, on packet dumps made here (the
      # cross builds have no libavformat): every output as on x86-64.
      configure release -DCMAKE_BUILD_TYPE=Release
      ctest --test-dir build/release -R '^expected\.dump$' --output-on-failure
      for target in armhf arm64 s390x; do
        bash scripts/cross-test.sh $target -DSUBDEC_EXPECTED_DUMPS="$top/build/release/tests/expected/dumps"
      done
      ;;
    demo)
      bash scripts/demo-test.sh
      ;;
    lint)
      bash scripts/lint.sh
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
echo "=== all requested stages passed: ${stages[*]}"
