// SPDX-License-Identifier: BSD-2-Clause
// The recording host: the host services for unit tests. It keeps every log
// line so tests can assert exact texts, and can make a chosen allocation or
// bounds-checked call fail so error paths run for real.
#ifndef SUBDEC_TESTS_RECORDING_HOST_H
#define SUBDEC_TESTS_RECORDING_HOST_H

#include <stddef.h>

#include <string>
#include <vector>

namespace rec {

struct LogLine {
  bool dbg;  // PlayerDbgPrintf rather than PlayerPrintf
  int level;
  std::string name;  // function or step name
  int line;          // source line passed by the library
  std::string text;  // formatted text, or the message of PlayerDbgPrintf
  int code;          // result code of PlayerDbgPrintf, 0 for PlayerPrintf
};

// Clears the recorded lines, the call counters and every failure switch.
void Reset();

std::vector<LogLine> Lines();

// Lines whose text equals @p text exactly (optionally under @p name).
int CountText(const std::string &text, const char *name = nullptr);

// Every line, one per row, for failure messages.
std::string Dump();

// Makes the Nth allocation from now (1-based, PlayerMallocZ and PlayerReallocS
// counted together) return null. 0 switches it off.
void FailAllocAt(int n);
int AllocCalls();

// Makes the Nth call (1-based) of the named bounds-checked function
// ("memcpy_s", "memset_s", "strncpy_s", "snprintf_s", "sscanf_s") fail.
void FailCallAt(const std::string &callee, int n);
int CallCount(const std::string &callee);

// Heap watch: while on, log lines are not recorded and, after every host
// allocation, the heap in use (glibc's mallinfo2) is sampled; HeapPeak is the
// most it rose above the moment the watch began. A block freed with free()
// shows too, so this is what a handle really held at its peak.
void WatchHeap(bool on);
size_t HeapPeak();
void SampleHeap();

}  // namespace rec

#endif
