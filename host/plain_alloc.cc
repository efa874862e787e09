#include "host/plain_alloc.h"

#include <stdlib.h>

namespace subdec {

// Weak, so a test or fuzz program can link its own definition in place of it.
__attribute__((weak)) void *PlainMalloc(size_t size) { return malloc(size); }

}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
