// The hooks behind the nine host calls. host/impl/shims.cc defines the C calls of
// subdec/host.h once, for every host (the default, recording and fuzz hosts):
// each call asks its host's hooks whether to refuse, then runs the shared
// bounds-checked code (host/impl/bounded.h). A host links shims.cc and defines
// the hooks below, which is all that differs between hosts.
#ifndef SUBDEC_HOST_SHIMS_H
#define SUBDEC_HOST_SHIMS_H

#include <stdarg.h>
#include <stddef.h>

namespace subdec {
namespace shim {

// A PlayerPrintf line: @p fmt and @p ap as the library passed them.
void Log(int level, const char *func, int line, const char *fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));

// A PlayerDbgPrintf line.
void DbgLog(int level, const char *func, int line, const char *msg, int code);

// True when this PlayerMallocZ / PlayerReallocS of @p size bytes is to fail.
// A refused resize releases the old block, as the allocation contract says.
bool RefuseAlloc(size_t size);

// A block was handed out (hosts that count allocations count here).
void Allocated();

// True when this call of @p callee ("memcpy_s", "memset_s", "strncpy_s",
// "snprintf_s", "sscanf_s") is to fail without running: the copies and the
// fill then return 34 (ERANGE), the formatted calls -1.
bool RefuseCall(const char *callee);

// False for a host whose RefuseCall never refuses: its bounds-checked calls
// then skip the question (a call per copy, on the parsers' hot paths).
extern const bool kRefusesCalls;

}  // namespace shim
}  // namespace subdec

#endif  // SUBDEC_HOST_SHIMS_H

// SPDX-License-Identifier: BSD-2-Clause
