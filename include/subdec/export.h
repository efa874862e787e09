/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — export macro shared by the public headers. */
#ifndef SUBDEC_EXPORT_H
#define SUBDEC_EXPORT_H

#ifdef __cplusplus
#define SUBDEC_EXTERN_C extern "C"
#else
#define SUBDEC_EXTERN_C
#endif

/* Every exported name goes through this macro; everything else in the
 * library is built with hidden visibility. */
#if defined(__GNUC__) || defined(__clang__)
#define SUBDEC_API SUBDEC_EXTERN_C __attribute__((visibility("default")))
#else
#define SUBDEC_API SUBDEC_EXTERN_C
#endif

#endif /* SUBDEC_EXPORT_H */
