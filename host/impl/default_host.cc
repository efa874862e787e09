// Host services for the tools and benchmarks: stderr, the C heap, and the
// shared bounds-checked library. The C calls are in host/impl/shims.cc; this file
// holds what is this host's own.
#include "subdec/default_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "host/impl/shims.h"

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

}  // extern "C"

namespace subdec {
namespace shim {

void Log(int level, const char *func, int line, const char *fmt, va_list ap) {
  if (level > g_maxLevel.load(std::memory_order_relaxed) || fmt == nullptr) return;
  char text[1024];
  vsnprintf(text, sizeof text, fmt, ap);
  // One write per line so lines from different threads do not interleave.
  fprintf(stderr, "subdec[%d] %s:%d %s%s", level, func ? func : "?", line, text,
          (text[0] != '\0' && text[strlen(text) - 1] == '\n') ? "" : "\n");
}

void DbgLog(int level, const char *func, int line, const char *msg, int code) {
  if (level > g_maxLevel.load(std::memory_order_relaxed)) return;
  fprintf(stderr, "subdec[%d] %s:%d %s (%d)\n", level, func ? func : "?", line, msg ? msg : "",
          code);
}

bool RefuseAlloc(size_t) { return false; }

void Allocated() { g_allocCount.fetch_add(1, std::memory_order_relaxed); }

bool RefuseCall(const char *) { return false; }

extern const bool kRefusesCalls = false;

}  // namespace shim
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
