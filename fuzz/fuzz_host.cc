// Host services for the fuzz targets: every log line is formatted (so a wrong
// argument for a fixed text shows up under the sanitizers) and then dropped,
// and some inputs get a host allocation refused (fuzz_host.h), so the decoders'
// allocation-failure paths are fuzzed too.
#include "fuzz/fuzz_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/bounded.h"
#include "subdec/host.h"

namespace {

// Single-threaded use: libFuzzer runs one input at a time per process.
uint32_t g_allocCalls = 0;
uint32_t g_failAllocAt = 0;  // 0: none

size_t g_overLimit = 0;  // the largest refused request of this input

bool NextAllocFails() { return g_failAllocAt != 0 && ++g_allocCalls == g_failAllocAt; }

}  // namespace

bool SubdecFuzzAllocAllowed(size_t size) {
  if (size < SUBDEC_FUZZ_ALLOC_LIMIT) return true;
#if defined(SUBDEC_FUZZ_LIBFUZZER)
  fprintf(stderr, "fuzz host: a single allocation of %zu bytes, above the limit of %u\n", size,
          SUBDEC_FUZZ_ALLOC_LIMIT);
  abort();
#endif
  if (size > g_overLimit) g_overLimit = size;
  return false;
}

size_t SubdecFuzzTakeOverLimit() {
  const size_t largest = g_overLimit;
  g_overLimit = 0;
  return largest;
}

void SubdecFuzzArmAllocFailure(const uint8_t *data, size_t size) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  g_allocCalls = 0;
  g_failAllocAt = (hash & 7u) == 0 ? ((hash >> 3) & 3u) + 1 : 0;
}

extern "C" {

void PlayerPrintf(int, const char *func, int, const char *fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  (void)func;
}

void PlayerDbgPrintf(int, const char *func, int, const char *msg, int) {
  volatile size_t n = strlen(func) + strlen(msg);  // both must be real strings
  (void)n;
}

void *PlayerMallocZ(uint32_t size) {
  if (!SubdecFuzzAllocAllowed(size) || NextAllocFails()) return nullptr;
  return subdec::bounded::AllocZeroed(size);
}

void *PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize) {
  if (!SubdecFuzzAllocAllowed(newSize) || NextAllocFails()) {
    free(old);  // the caller drops its pointer either way
    return nullptr;
  }
  return subdec::bounded::ReallocZeroed(old, oldSize, newSize);
}

int memcpy_s(void *d, size_t m, const void *s, size_t n) {
  return subdec::bounded::MemCopy(d, m, s, n);
}
int memset_s(void *d, size_t m, int c, size_t n) { return subdec::bounded::MemSet(d, m, c, n); }
int strncpy_s(char *d, size_t m, const char *s, size_t n) {
  return subdec::bounded::StrNCopy(d, m, s, n);
}

int snprintf_s(char *d, size_t m, size_t n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VFormat(d, m, n, fmt, ap);
  va_end(ap);
  return r;
}

int sscanf_s(const char *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VScan(b, fmt, ap);
  va_end(ap);
  return r;
}

#if !defined(SUBDEC_FUZZ_LIBFUZZER)
// The replay programs link with -Wl,--wrap=malloc: the library's own malloc
// calls meet the same limit as the host's.
void *__real_malloc(size_t size);
void *__wrap_malloc(size_t size) {
  if (!SubdecFuzzAllocAllowed(size)) return nullptr;
  return __real_malloc(size);
}
#endif

}  // extern "C"
