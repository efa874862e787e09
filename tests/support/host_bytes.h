// SPDX-License-Identifier: BSD-2-Clause
// What the host has handed out and not yet had back, counted at the calls
// themselves: a test program is linked with --wrap for PlayerMallocZ,
// PlayerReallocS and free, so every block the library takes from the host
// and every release is seen here (blocks from elsewhere pass through).
#ifndef SUBDEC_TESTS_SUPPORT_HOST_BYTES_H
#define SUBDEC_TESTS_SUPPORT_HOST_BYTES_H

#include <stdint.h>

namespace hostbytes {

// Starts the peak again from what is held now.
void ResetPeak();
// Bytes handed out and not released, now and at the most since ResetPeak.
uint64_t Live();
uint64_t Peak();

}  // namespace hostbytes

#endif
