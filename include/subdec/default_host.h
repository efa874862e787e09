/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — the default host services for programs that are not a player.
 *
 * Link subdec_host beside libsubdec.so to get every call of host.h: log lines
 * on stderr, the C heap, and subdec's own bounds-checked library. A player
 * supplies its own implementations instead.
 */
#ifndef SUBDEC_DEFAULT_HOST_H
#define SUBDEC_DEFAULT_HOST_H

#include "subdec/export.h"
#include "subdec/host.h"

/** Lines of a level above @p maxLevel are dropped (default 3: errors and
 *  warnings). 0 silences the log. The SUBDEC_LOG_LEVEL environment variable
 *  sets the starting value. */
SUBDEC_API void SubdecHostSetLogLevel(int maxLevel);

/** Number of PlayerMallocZ / PlayerReallocS calls that returned a block since
 *  the start (benchmarks count allocations with it). */
SUBDEC_API unsigned long SubdecHostAllocCount(void);

#endif /* SUBDEC_DEFAULT_HOST_H */
