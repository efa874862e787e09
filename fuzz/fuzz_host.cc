// Host services for the fuzz targets: every log line is formatted (so a wrong
// argument for a fixed text shows up under the sanitizers) and then dropped,
// and some inputs get a host allocation refused (fuzz_host.h), so the decoders'
// allocation-failure paths are fuzzed too.
#include "fuzz/fuzz_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/shims.h"

namespace {

// Single-threaded use: libFuzzer runs one input at a time per process.
uint32_t g_allocCalls = 0;
uint32_t g_failAllocAt = 0;  // 0: none

bool NextAllocFails() { return g_failAllocAt != 0 && ++g_allocCalls == g_failAllocAt; }

}  // namespace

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

bool RefuseAlloc() { return NextAllocFails(); }

void Allocated() {}

bool RefuseCall(const char *) { return false; }

}  // namespace shim
}  // namespace subdec
