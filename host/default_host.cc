// Host services for the tools, benchmarks and fuzzers: stderr, the C heap,
// and the shared bounds-checked library.
#include "subdec/default_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "host/bounded.h"

// The host calls are what a loading program must export to libsubdec.so.
#define HOST_EXPORT __attribute__((visibility("default")))

namespace {

int InitialLevel() {
  const char *env = getenv("SUBDEC_LOG_LEVEL");
  if (env == nullptr || *env == '\0') return SUBDEC_LOG_WARN;
  return atoi(env);
}

std::atomic<int> g_maxLevel{InitialLevel()};
std::atomic<unsigned long> g_allocCount{0};

}  // namespace

extern "C" {

void SubdecHostSetLogLevel(int maxLevel) { g_maxLevel.store(maxLevel); }

unsigned long SubdecHostAllocCount(void) { return g_allocCount.load(); }

HOST_EXPORT void PlayerPrintf(int level, const char *func, int line, const char *fmt, ...) {
  if (level > g_maxLevel.load(std::memory_order_relaxed) || fmt == nullptr) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // One write per line so lines from different threads do not interleave.
  fprintf(stderr, "subdec[%d] %s:%d %s%s", level, func ? func : "?", line, text,
          (text[0] != '\0' && text[strlen(text) - 1] == '\n') ? "" : "\n");
}

HOST_EXPORT void PlayerDbgPrintf(int level, const char *func, int line, const char *msg, int code) {
  if (level > g_maxLevel.load(std::memory_order_relaxed)) return;
  fprintf(stderr, "subdec[%d] %s:%d %s (%d)\n", level, func ? func : "?", line, msg ? msg : "",
          code);
}

HOST_EXPORT void *PlayerMallocZ(uint32_t size) {
  void *p = subdec::bounded::AllocZeroed(size);
  if (p != nullptr) g_allocCount.fetch_add(1, std::memory_order_relaxed);
  return p;
}

HOST_EXPORT void *PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize) {
  void *p = subdec::bounded::ReallocZeroed(old, oldSize, newSize);
  if (p != nullptr) g_allocCount.fetch_add(1, std::memory_order_relaxed);
  return p;
}

HOST_EXPORT int memcpy_s(void *dest, size_t destMax, const void *src, size_t count) {
  return subdec::bounded::MemCopy(dest, destMax, src, count);
}

HOST_EXPORT int memset_s(void *dest, size_t destMax, int c, size_t count) {
  return subdec::bounded::MemSet(dest, destMax, c, count);
}

HOST_EXPORT int strncpy_s(char *dest, size_t destMax, const char *src, size_t count) {
  return subdec::bounded::StrNCopy(dest, destMax, src, count);
}

HOST_EXPORT int snprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VFormat(dest, destMax, count, fmt, ap);
  va_end(ap);
  return r;
}

HOST_EXPORT int sscanf_s(const char *buffer, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VScan(buffer, fmt, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
