// SPDX-License-Identifier: BSD-2-Clause
// Host services for the fuzz targets: every log line is formatted (so a wrong
// argument for a fixed text shows up under the sanitizers) and then dropped,
// some inputs get an allocation refused (fuzz_host.h), so the decoders'
// allocation-failure paths are fuzzed too, and no block reaches the limit of
// fuzz_host.h.
#include "fuzz/fuzz_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/impl/shims.h"
#include "host/plain_alloc.h"

namespace {

// Single-threaded use: libFuzzer runs one input at a time per process.
uint32_t g_allocCalls = 0;
uint32_t g_failAllocAt = 0;  // 0: none

size_t g_overLimit = 0;  // the largest refused request of this input
size_t g_hostLimit = 0;  // SubdecFuzzSetHostBlockLimit; 0: none

bool NextAllocFails() { return g_failAllocAt != 0 && ++g_allocCalls == g_failAllocAt; }

}  // namespace

bool SubdecFuzzAllocAllowed(size_t size) {
  if (size < SUBDEC_FUZZ_ALLOC_LIMIT) return true;
#if defined(SUBDEC_FUZZ_LIBFUZZER)
  fprintf(stderr, "fuzz host: a single allocation of %zu bytes, at or above the limit of %u\n",
          size, SUBDEC_FUZZ_ALLOC_LIMIT);
  abort();
#endif
  if (size > g_overLimit) g_overLimit = size;
  return false;
}

void SubdecFuzzSetHostBlockLimit(size_t bytes) { g_hostLimit = bytes; }

namespace {

bool HostBlockAllowed(size_t size) {
  if (g_hostLimit == 0 || size <= g_hostLimit) return SubdecFuzzAllocAllowed(size);
#if defined(SUBDEC_FUZZ_LIBFUZZER)
  fprintf(stderr, "fuzz host: a host allocation of %zu bytes, above the handle's cap of %zu\n",
          size, g_hostLimit);
  abort();
#endif
  if (size > g_overLimit) g_overLimit = size;
  return false;
}

}  // namespace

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

namespace subdec {
namespace shim {

void Log(int, const char *func, int, const char *fmt, va_list ap) {
  char text[2048];
  vsnprintf(text, sizeof text, fmt, ap);
  (void)func;
}

void DbgLog(int, const char *func, int, const char *msg, int) {
  volatile size_t n = strlen(func) + strlen(msg);  // both must be real strings
  (void)n;
}

bool RefuseAlloc(size_t size) { return !HostBlockAllowed(size) || NextAllocFails(); }

void Allocated() {}

bool RefuseCall(const char *) { return false; }

extern const bool kRefusesCalls = false;

}  // namespace shim

// The library's own heap blocks meet the same limit and failures.
void *PlainMalloc(size_t size) {
  if (!SubdecFuzzAllocAllowed(size) || NextAllocFails()) return nullptr;
  return malloc(size);
}

}  // namespace subdec

#if !defined(SUBDEC_FUZZ_LIBFUZZER)
// The replay programs link with -Wl,--wrap=malloc, so a plain malloc call of
// the library that does not go through PlainMalloc meets the limit too.
extern "C" void *__real_malloc(size_t size);
extern "C" void *__wrap_malloc(size_t size) {
  if (!SubdecFuzzAllocAllowed(size)) return nullptr;
  return __real_malloc(size);
}
#endif
