/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — the library's version.
 *
 * The macros give the version of the headers a program was built with;
 * SubdecVersion() gives the version of the libsubdec.so that is loaded. The
 * ABI holds within a major version (the soname carries it), so a program may
 * check SubdecVersion() / 1000000 == SUBDEC_VERSION_MAJOR at start-up.
 * CMakeLists.txt reads the three numbers from this file.
 */
#ifndef SUBDEC_VERSION_H
#define SUBDEC_VERSION_H

#include <stdint.h>

#include "subdec/export.h"

#define SUBDEC_VERSION_MAJOR 0
#define SUBDEC_VERSION_MINOR 3
#define SUBDEC_VERSION_PATCH 1

/** The version as one number, major * 1000000 + minor * 1000 + patch
 *  (0.1.0 is 1000), so versions compare as integers. */
#define SUBDEC_VERSION \
  (SUBDEC_VERSION_MAJOR * 1000000 + SUBDEC_VERSION_MINOR * 1000 + SUBDEC_VERSION_PATCH)

#define SUBDEC_VERSION_STR_(x) #x
#define SUBDEC_VERSION_STR(x) SUBDEC_VERSION_STR_(x)
/** The version as text, "0.1.0". */
#define SUBDEC_VERSION_STRING              \
  SUBDEC_VERSION_STR(SUBDEC_VERSION_MAJOR) \
  "." SUBDEC_VERSION_STR(SUBDEC_VERSION_MINOR) "." SUBDEC_VERSION_STR(SUBDEC_VERSION_PATCH)

/** The SUBDEC_VERSION number of the loaded library. Needs no host service
 *  and may be called at any time, from any thread. */
SUBDEC_API int32_t SubdecVersion(void);

#endif /* SUBDEC_VERSION_H */
