// The library's own heap blocks (handles, records, bitmaps) come from the C
// heap, not from the host's allocator. They are taken through this one call so
// tests and fuzzers can make any of them fail: a program that links a strong
// definition of subdec::PlainMalloc replaces the weak one below. libsubdec.so
// itself always calls malloc.
#ifndef SUBDEC_HOST_PLAIN_ALLOC_H
#define SUBDEC_HOST_PLAIN_ALLOC_H

#include <stddef.h>

namespace subdec {

// malloc(size); the block is released with free.
void *PlainMalloc(size_t size);

}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
