// The loaded library's version, for a program that must know which one the
// loader found.
#include "subdec/version.h"

int32_t SubdecVersion(void) { return SUBDEC_VERSION; }

// SPDX-License-Identifier: BSD-2-Clause
