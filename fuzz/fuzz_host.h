// SPDX-License-Identifier: BSD-2-Clause
// The fuzz host's limits and fault injection.
#ifndef SUBDEC_FUZZ_HOST_H
#define SUBDEC_FUZZ_HOST_H

#include <stddef.h>
#include <stdint.h>

// The fuzz host hands out no single block of 24 MiB or more: one 4096 x 4096
// bitmap (the largest picture a decoder accepts) is 16 MiB, and 8 MiB is
// slack. Every bound of the library stays below it, so a larger request is a
// finding: under libFuzzer the host aborts; in the replay programs the
// request is refused and the replay fails naming the input
// (SubdecFuzzTakeOverLimit). It covers the host allocations and, in the
// replay programs (linked with -Wl,--wrap=malloc), the library's own malloc
// calls; under libFuzzer those meet the same figure as -malloc_limit_mb=24
// (fuzz/run-all.sh).
#define SUBDEC_FUZZ_ALLOC_LIMIT (24u << 20)

// True when a block of SIZE bytes may be handed out; otherwise records (or,
// under libFuzzer, reports and aborts).
bool SubdecFuzzAllocAllowed(size_t size);

// A tighter limit for the host allocations (PlayerMallocZ, PlayerReallocS) of
// the current process: a target whose handle states a memory cap sets its
// largest block here, so a larger request is a finding like one over the
// limit above. 0 (the start) leaves only that limit.
void SubdecFuzzSetHostBlockLimit(size_t bytes);

// The largest request refused since the last call (0: none), and resets it.
size_t SubdecFuzzTakeOverLimit();

// Call first in each run. One input in eight (by a hash of its bytes, so a
// finding replays exactly) gets one of its first four host allocations
// (PlayerMallocZ / PlayerReallocS) refused; the others run clean. The input
// format of the targets stays as it is.
void SubdecFuzzArmAllocFailure(const uint8_t *data, size_t size);

// Marks a checking loop of a target as not instrumented for coverage: a
// traced compare per pixel would cost most of the run. Only clang knows the
// attribute; the replay programs built with GCC do without.
#if defined(__clang__)
#define SUBDEC_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define SUBDEC_FUZZ_NO_COVERAGE
#endif

#endif
