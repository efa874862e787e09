// Fault injection of the fuzz host: allocation failures chosen by the input.
#ifndef SUBDEC_FUZZ_HOST_H
#define SUBDEC_FUZZ_HOST_H

#include <stddef.h>
#include <stdint.h>

// Call first in each run. One input in eight (by a hash of its bytes, so a
// finding replays exactly) gets one of its first four host allocations
// (PlayerMallocZ / PlayerReallocS) refused; the others run clean. The input
// format of the targets stays as it is.
void SubdecFuzzArmAllocFailure(const uint8_t *data, size_t size);

#endif
