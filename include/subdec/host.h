/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — the host services the library calls.
 *
 * libsubdec.so leaves these nine symbols undefined: the program that loads
 * it (the player, or subdec_host for the tools and tests) supplies them.
 * They must be safe to call from several threads at once, and the two
 * allocation calls must hand out blocks that `free` releases.
 */
#ifndef SUBDEC_HOST_H
#define SUBDEC_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Log levels the library uses. */
#define SUBDEC_LOG_ERROR 2 /**< bad arguments, failed allocations, corrupt data */
#define SUBDEC_LOG_WARN 3  /**< a value replaced by a default, a bounds-checked call failed */
#define SUBDEC_LOG_TRACE 4 /**< progress lines and soft argument-check failures */

#if defined(__GNUC__) || defined(__clang__)
#define SUBDEC_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define SUBDEC_PRINTF_LIKE(f, a)
#endif

/** Leveled log line. @p func is the step that logs, @p line its source line. */
void PlayerPrintf(int level, const char *func, int line, const char *fmt, ...)
    SUBDEC_PRINTF_LIKE(4, 5);

/** Leveled log of a message with the result code the caller is about to return. */
void PlayerDbgPrintf(int level, const char *func, int line, const char *msg, int code);

/** Zero-filled block of @p size bytes from the `malloc` heap, or NULL. */
void *PlayerMallocZ(uint32_t size);

/** Grows or shrinks @p old (of @p oldSize bytes) to @p newSize bytes, keeping
 *  its contents; NULL on failure. The library replaces its pointer with the
 *  result either way, so a failing call must release @p old itself: after a
 *  NULL the library neither reads nor frees the old block. */
void *PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize);

/* Bounds-checked memory and string calls. The copies and the fill return 0 on
 * success and nonzero when the request does not fit the destination (nothing
 * is then written past @p destMax). */
int memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
int memset_s(void *dest, size_t destMax, int c, size_t count);
int strncpy_s(char *dest, size_t destMax, const char *src, size_t count);

/** Formats at most @p count characters (and never more than destMax - 1) plus
 *  a terminator. Returns the characters written, or negative on failure or
 *  truncation (the truncated text is still terminated). */
int snprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, ...)
    SUBDEC_PRINTF_LIKE(4, 5);

/** Formatted read. Each %s, %c and %[...] destination is followed by its
 *  capacity (size_t) including the terminator; a token that does not fit is a
 *  failure. Returns the fields assigned, or negative on failure or when the
 *  input ends before the first conversion. */
int sscanf_s(const char *buffer, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_HOST_H */
