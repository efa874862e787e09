// SPDX-License-Identifier: BSD-2-Clause
// Failure injection for the library's C-heap blocks (subdec::PlainMalloc).
// Every test program links tests/support/plain_alloc_seam.cc, whose strong
// definition replaces the library's weak one; it counts calls and can make a
// chosen one return null. Works under the sanitizers and valgrind alike,
// since it wraps the library's call rather than malloc itself.
#ifndef SUBDEC_TESTS_PLAIN_ALLOC_SEAM_H
#define SUBDEC_TESTS_PLAIN_ALLOC_SEAM_H

#include <stddef.h>

namespace seam {

// Clears the counter and every armed failure.
void ResetPlainMalloc();
// Makes the Nth PlainMalloc call from now (1-based) return null; 0 disarms.
void FailPlainMallocAt(int nth);
// Makes the Nth call asking for exactly @p size bytes return null.
void FailPlainMallocOfSize(size_t size, int nth = 1);
// PlainMalloc calls since the last reset.
int PlainMallocCalls();

}  // namespace seam

#endif
