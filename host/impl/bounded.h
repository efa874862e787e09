// The bounds-checked memory and string calls, shared by the default host and
// the recording host. Each host exports them under the C names of host.h; the
// recording host wraps them so a test can make a chosen call fail.
#ifndef SUBDEC_HOST_BOUNDED_H
#define SUBDEC_HOST_BOUNDED_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace subdec {
namespace bounded {

constexpr int kErrInvalid = 22;  // a null pointer or zero capacity
constexpr int kErrRange = 34;    // the request does not fit the destination
constexpr int kErrOverlap = 54;  // source and destination overlap

// No destination may be larger than this: a larger capacity is almost always a
// negative size converted to unsigned.
constexpr size_t kMaxCapacity = SIZE_MAX >> 1;

inline bool Overlaps(const void *a, size_t na, const void *b, size_t nb) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + nb && pb < pa + na;
}

// memcpy, with the short copies (a field of a few bytes, the commonest kind
// the parsers make) done here in two overlapping moves instead of a call.
inline void CopyBytes(void *dest, const void *src, size_t count) {
  char *d = static_cast<char *>(dest);
  const char *s = static_cast<const char *>(src);
  if (count >= 8 && count <= 16) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + count - 8, 8);
    memcpy(d, &a, 8);
    memcpy(d + count - 8, &b, 8);
  } else if (count >= 4 && count < 8) {
    uint32_t a, b;
    memcpy(&a, s, 4);
    memcpy(&b, s + count - 4, 4);
    memcpy(d, &a, 4);
    memcpy(d + count - 4, &b, 4);
  } else if (count > 0 && count < 4) {
    const char first = s[0], mid = s[count / 2], last = s[count - 1];
    d[0] = first;
    d[count / 2] = mid;
    d[count - 1] = last;
  } else {
    memcpy(d, s, count);
  }
}

// Inline, so a host's memcpy_s and memset_s are one call each.
inline int MemCopy(void *dest, size_t destMax, const void *src, size_t count) {
  if (dest == nullptr || destMax == 0 || destMax > kMaxCapacity) return kErrInvalid;
  if (src == nullptr) return kErrInvalid;
  if (count > destMax) return kErrRange;
  if (count == 0) return 0;
  if (Overlaps(dest, count, src, count)) return kErrOverlap;
  CopyBytes(dest, src, count);
  return 0;
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SUBDEC_BOUNDED_WIDE_FILL 1
// Fills from this size on go through FillWide where the processor has AVX2.
constexpr size_t kWideFillFrom = 1024;
void FillWide(void *dest, int c, size_t count);
bool HaveWideFill();
#else
#define SUBDEC_BOUNDED_WIDE_FILL 0
#endif

inline int MemSet(void *dest, size_t destMax, int c, size_t count) {
  if (dest == nullptr || destMax == 0 || destMax > kMaxCapacity) return kErrInvalid;
  if (count > destMax) return kErrRange;
#if SUBDEC_BOUNDED_WIDE_FILL
  if (count >= kWideFillFrom && HaveWideFill()) {
    FillWide(dest, c, count);
    return 0;
  }
#endif
  memset(dest, c, count);
  return 0;
}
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
