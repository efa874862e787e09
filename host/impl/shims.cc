// The C host calls, written once: every host links this file and supplies
// the hooks of host/impl/shims.h.
#include "host/impl/shims.h"

#include <stdlib.h>

#include "host/impl/bounded.h"
#include "subdec/host.h"

// The host calls are what a loading program must export to libsubdec.so.
#define HOST_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kRefusedCopy = 34;  // ERANGE, what a bounds-checked library returns
constexpr int kRefusedFormat = -1;

// The copy and the fill of a host that may refuse them, kept out of line: in
// a host that never refuses, they then run without a call or a register
// saved for one.
__attribute__((noinline)) int CopyUnlessRefused(void *dest, size_t destMax, const void *src,
                                                size_t count) {
  if (subdec::shim::RefuseCall("memcpy_s")) return kRefusedCopy;
  return subdec::bounded::MemCopy(dest, destMax, src, count);
}

__attribute__((noinline)) int FillUnlessRefused(void *dest, size_t destMax, int c, size_t count) {
  if (subdec::shim::RefuseCall("memset_s")) return kRefusedCopy;
  return subdec::bounded::MemSet(dest, destMax, c, count);
}

}  // namespace

extern "C" {

HOST_EXPORT void PlayerPrintf(int level, const char *func, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  subdec::shim::Log(level, func, line, fmt, ap);
  va_end(ap);
}

HOST_EXPORT void PlayerDbgPrintf(int level, const char *func, int line, const char *msg, int code) {
  subdec::shim::DbgLog(level, func, line, msg, code);
}

HOST_EXPORT void *PlayerMallocZ(uint32_t size) {
  if (subdec::shim::RefuseAlloc(size)) return nullptr;
  void *p = subdec::bounded::AllocZeroed(size);
  if (p != nullptr) subdec::shim::Allocated();
  return p;
}

HOST_EXPORT void *PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize) {
  if (subdec::shim::RefuseAlloc(newSize)) {
    free(old);  // the caller drops its pointer either way
    return nullptr;
  }
  void *p = subdec::bounded::ReallocZeroed(old, oldSize, newSize);
  if (p != nullptr) subdec::shim::Allocated();
  return p;
}

HOST_EXPORT int memcpy_s(void *dest, size_t destMax, const void *src, size_t count) {
  if (subdec::shim::kRefusesCalls) return CopyUnlessRefused(dest, destMax, src, count);
  return subdec::bounded::MemCopy(dest, destMax, src, count);
}

HOST_EXPORT int memset_s(void *dest, size_t destMax, int c, size_t count) {
  if (subdec::shim::kRefusesCalls) return FillUnlessRefused(dest, destMax, c, count);
  return subdec::bounded::MemSet(dest, destMax, c, count);
}

HOST_EXPORT int strncpy_s(char *dest, size_t destMax, const char *src, size_t count) {
  if (subdec::shim::kRefusesCalls && subdec::shim::RefuseCall("strncpy_s")) return kRefusedCopy;
  return subdec::bounded::StrNCopy(dest, destMax, src, count);
}

HOST_EXPORT int snprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, ...) {
  if (subdec::shim::kRefusesCalls && subdec::shim::RefuseCall("snprintf_s")) return kRefusedFormat;
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VFormat(dest, destMax, count, fmt, ap);
  va_end(ap);
  return r;
}

HOST_EXPORT int sscanf_s(const char *buffer, const char *fmt, ...) {
  if (subdec::shim::kRefusesCalls && subdec::shim::RefuseCall("sscanf_s")) return kRefusedFormat;
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VScan(buffer, fmt, ap);
  va_end(ap);
  return r;
}

}  // extern "C"

// SPDX-License-Identifier: BSD-2-Clause
