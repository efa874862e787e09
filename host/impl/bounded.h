// The bounds-checked memory and string calls, shared by the default host and
// the recording host. Each host exports them under the C names of host.h; the
// recording host wraps them so a test can make a chosen call fail.
#ifndef SUBDEC_HOST_BOUNDED_H
#define SUBDEC_HOST_BOUNDED_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace subdec {
namespace bounded {

int MemCopy(void *dest, size_t destMax, const void *src, size_t count);
int MemSet(void *dest, size_t destMax, int c, size_t count);
int StrNCopy(char *dest, size_t destMax, const char *src, size_t count);
int VFormat(char *dest, size_t destMax, size_t count, const char *fmt, va_list ap);
int VScan(const char *buffer, const char *fmt, va_list ap);

// The allocation contract of PlayerMallocZ / PlayerReallocS on the C heap:
// zero-filled blocks (a grown tail too), and a failed resize releases the old
// block, since the caller drops its pointer either way.
void *AllocZeroed(uint32_t size);
void *ReallocZeroed(void *old, uint32_t oldSize, uint32_t newSize);

}  // namespace bounded
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
