// Logging inside the library. The step name is passed explicitly: the name a
// line is logged under is often a stage inside a larger function.
#ifndef SUBDEC_HOST_LOG_H
#define SUBDEC_HOST_LOG_H

#include "subdec/host.h"

// PlayerPrintf under @p step with the caller's source line.
#define SUBDEC_LOG(level, step, ...) PlayerPrintf((level), (step), __LINE__, __VA_ARGS__)

// PlayerDbgPrintf at level 2, the only level the library uses for it.
#define SUBDEC_DBG(step, msg, code) PlayerDbgPrintf(2, (step), __LINE__, (msg), (code))

#endif

// SPDX-License-Identifier: BSD-2-Clause
