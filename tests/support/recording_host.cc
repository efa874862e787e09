// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/recording_host.h"

#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

#include "host/impl/shims.h"

namespace rec {
namespace {

// The mutex guards the log, the counters and the armed failures. failAllocAt and failAt hold
// absolute call numbers, not distances from now; 0 in failAllocAt means nothing is armed.
struct State {
  std::mutex mu;
  std::vector<LogLine> lines;
  int allocCalls = 0;
  int failAllocAt = 0;
  std::map<std::string, int> calls;
  std::map<std::string, int> failAt;
  bool watchHeap = false;
  size_t heapBase = 0;
  size_t heapPeak = 0;
};

State &S() {
  static State *s = new State;  // never destroyed: library calls may outlive statics
  return *s;
}

bool EchoLog() {
  // The environment is read once, at the first call; later changes have no effect.
  static const bool echo = getenv("SUBDEC_TEST_LOG") != nullptr;
  return echo;
}

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  // Large blocks that malloc maps separately are not in uordblks, so hblkhd is added.
  return m.uordblks + m.hblkhd;
}

void Record(LogLine line) {
  // Lines, CountText and Dump therefore show nothing logged during a watch.
  if (S().watchHeap) return;  // kept off the heap being measured
  if (EchoLog()) {
    fprintf(stderr, "[rec %d] %s:%d %s (%d)\n", line.level, line.name.c_str(), line.line,
            line.text.c_str(), line.code);
  }
  std::lock_guard<std::mutex> lock(S().mu);
  S().lines.push_back(std::move(line));
}

// True when this allocation is the one to fail.
bool NextAllocFails() {
  std::lock_guard<std::mutex> lock(S().mu);
  ++S().allocCalls;
  // Equality makes an armed failure fire once; the calls after it succeed again.
  return S().failAllocAt != 0 && S().allocCalls == S().failAllocAt;
}

// Calls are counted by name even when nothing is armed, since FailCallAt counts on from the
// current number.
bool NextCallFails(const char *callee) {
  std::lock_guard<std::mutex> lock(S().mu);
  int n = ++S().calls[callee];
  auto it = S().failAt.find(callee);
  return it != S().failAt.end() && it->second == n;
}

}  // namespace

// Clears the log, counts and armed failures, but leaves a heap watch and its figures as they are.
void Reset() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().lines.clear();
  S().allocCalls = 0;
  S().failAllocAt = 0;
  S().calls.clear();
  S().failAt.clear();
}

// Returns a copy, so CountText and Dump can walk the lines without holding the mutex.
std::vector<LogLine> Lines() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lines;
}

// The text must match exactly; a null name accepts lines from any function.
int CountText(const std::string &text, const char *name) {
  int n = 0;
  for (const LogLine &l : Lines()) {
    if (l.text == text && (name == nullptr || l.name == name)) ++n;
  }
  return n;
}

std::string Dump() {
  std::string out;
  for (const LogLine &l : Lines()) {
    char head[64];
    snprintf(head, sizeof head, "%s L%d ", l.dbg ? "dbg" : "log", l.level);
    out += head + l.name + ":" + std::to_string(l.line) + " \"" + l.text + "\"";
    if (l.dbg) out += " code=" + std::to_string(l.code);
    out += "\n";
  }
  return out;
}

void FailAllocAt(int n) {
  std::lock_guard<std::mutex> lock(S().mu);
  // After 10 allocations, n = 2 stores 12, so the second one from now fails.
  S().failAllocAt = n == 0 ? 0 : S().allocCalls + n;
}

int AllocCalls() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().allocCalls;
}

void FailCallAt(const std::string &callee, int n) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().failAt[callee] = S().calls[callee] + n;
}

void WatchHeap(bool on) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().watchHeap = on;
  // Base and peak start equal and the peak only rises, so the difference in HeapPeak cannot go
  // below 0. Switching off keeps both, and the result can be read afterwards.
  if (on) S().heapBase = S().heapPeak = HeapInUse();
}

size_t HeapPeak() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().heapPeak - S().heapBase;
}

// Runs after allocations, through shim::Allocated, as the heap can only reach a new high there.
void SampleHeap() {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!S().watchHeap) return;
  const size_t now = HeapInUse();
  if (now > S().heapPeak) S().heapPeak = now;
}

int CallCount(const std::string &callee) {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().calls[callee];
}

}  // namespace rec

namespace subdec {
namespace shim {

void Log(int level, const char *func, int line, const char *fmt, va_list ap) {
  std::string text;
  if (fmt != nullptr) {
    va_list ap2;
    // The measuring call uses up ap, so the second pass needs its own copy.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    if (n > 0) {
      // One byte more for the terminator vsnprintf writes, trimmed off again below: "Hello" needs
      // 6 bytes and ends as 5.
      text.resize(static_cast<size_t>(n) + 1);
      vsnprintf(&text[0], text.size(), fmt, ap2);
      text.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
  }
  rec::Record({false, level, func ? func : "", line, text, 0});
}

void DbgLog(int level, const char *func, int line, const char *msg, int code) {
  rec::Record({true, level, func ? func : "", line, msg ? msg : "", code});
}

// The size plays no part: each request counts as one call.
bool RefuseAlloc(size_t) { return rec::NextAllocFails(); }

void Allocated() { rec::SampleHeap(); }

bool RefuseCall(const char *callee) { return rec::NextCallFails(callee); }

// A const at namespace scope is local to its source file by default; extern lets the library link
// to it.
extern const bool kRefusesCalls = true;

}  // namespace shim
}  // namespace subdec
