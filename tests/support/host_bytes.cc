// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/host_bytes.h"

#include <stdint.h>
#include <stdlib.h>

#include <mutex>
#include <unordered_map>

extern "C" {
// The linker's --wrap option binds these names to the original functions. C linkage is needed
// because it matches plain symbol names, which C++ mangling would change.
void *__real_PlayerMallocZ(uint32_t size);
void *__real_PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize);
void __real_free(void *p);
}

namespace {

// Under the lock, live is the sum of the sizes in blocks, and peak is never below live.
struct Books {
  std::mutex lock;  // handles on several threads at once
  std::unordered_map<const void *, uint64_t> blocks;
  uint64_t live = 0;
  uint64_t peak = 0;
};

Books &TheBooks() {
  static Books *books = new Books;  // never destroyed: frees may come after exit starts
  return *books;
}

// A failed allocation returns null and counts for nothing.
void Add(void *p, uint64_t size) {
  if (p == nullptr) return;
  Books &b = TheBooks();
  std::lock_guard<std::mutex> hold(b.lock);
  b.blocks[p] = size;
  b.live += size;
  if (b.live > b.peak) b.peak = b.live;
}

void Drop(const void *p) {
  if (p == nullptr) return;
  Books &b = TheBooks();
  std::lock_guard<std::mutex> hold(b.lock);
  auto it = b.blocks.find(p);
  // A block that did not come through the wrapped allocators has no entry, and its release leaves
  // the totals alone.
  if (it == b.blocks.end()) return;
  b.live -= it->second;
  b.blocks.erase(it);
}

}  // namespace

extern "C" void *__wrap_PlayerMallocZ(uint32_t size) {
  void *p = __real_PlayerMallocZ(size);
  Add(p, size);
  return p;
}

extern "C" void *__wrap_PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize) {
  Drop(old);  // gone whatever the result
  void *p = __real_PlayerReallocS(old, oldSize, newSize);
  Add(p, newSize);
  return p;
}

extern "C" void __wrap_free(void *p) {
  // The entry goes before the block does. Once released, the address can be handed to another
  // thread, and a later Drop would erase that thread's new entry.
  Drop(p);
  __real_free(p);
}

namespace hostbytes {

void ResetPeak() {
  Books &b = TheBooks();
  std::lock_guard<std::mutex> hold(b.lock);
  // Blocks still held keep counting: with 500 bytes live the peak restarts at 500, not 0.
  b.peak = b.live;
}

uint64_t Live() {
  Books &b = TheBooks();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.live;
}

uint64_t Peak() {
  Books &b = TheBooks();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.peak;
}

}  // namespace hostbytes
