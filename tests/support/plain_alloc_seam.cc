// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/plain_alloc_seam.h"

#include <stdlib.h>

#include <atomic>

#include "host/plain_alloc.h"

namespace {
// Atomics: the thread tests allocate from several threads at once.
std::atomic<int> g_calls{0};
std::atomic<int> g_failAt{0};
std::atomic<size_t> g_failSize{0};
std::atomic<int> g_failSizeCountdown{0};
}  // namespace

namespace seam {
void ResetPlainMalloc() {
  g_calls = 0;
  g_failAt = 0;
  g_failSize = 0;
  g_failSizeCountdown = 0;
}
// Restarts the shared counter so that nth counts from here, which also restarts what
// PlainMallocCalls reports.
void FailPlainMallocAt(int nth) {
  g_calls = 0;
  g_failAt = nth;
}
void FailPlainMallocOfSize(size_t size, int nth) {
  g_failSize = size;
  g_failSizeCountdown = nth;
}
int PlainMallocCalls() { return g_calls; }
}  // namespace seam

void *subdec::PlainMalloc(size_t size) {
  const int n = ++g_calls;
  if (g_failAt != 0 && n == g_failAt) {
    g_failAt = 0;
    return nullptr;
  }
  // The countdown moves only on calls of exactly the armed size, because the size test comes
  // first. With nth 3, two such calls succeed and the third returns null, then clearing the size
  // disarms it.
  if (g_failSize != 0 && size == g_failSize && --g_failSizeCountdown == 0) {
    g_failSize = 0;
    return nullptr;
  }
  return malloc(size);
}
