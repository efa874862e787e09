// Bounds-checked calls. Each macro makes the call, and when it fails logs
// "[step:line] name failed" at warning level under the calling step; the
// result is returned so a call site that must stop can test it (true = ok).
#ifndef SUBDEC_HOST_CHECKED_H
#define SUBDEC_HOST_CHECKED_H

#include <stddef.h>

#include "subdec/host.h"

namespace subdec {

// Logs the failed-call line; returns false. Kept out of line and off the hot
// path: the macros below call it only when the call failed.
bool ReportFailed(const char *step, int line, const char *callee);

// Logs the failed-call line when result < 0; returns result.
inline int CheckedCount(int result, const char *step, int line, const char *callee) {
  if (result < 0) ReportFailed(step, line, callee);
  return result;
}

}  // namespace subdec

#define SUBDEC_MEMCPY_S(step, dest, destMax, src, count) \
  (memcpy_s((dest), (destMax), (src), (count)) == 0 ||   \
   ::subdec::ReportFailed((step), __LINE__, "memcpy_s"))

#define SUBDEC_MEMSET_S(step, dest, destMax, c, count) \
  (memset_s((dest), (destMax), (c), (count)) == 0 ||   \
   ::subdec::ReportFailed((step), __LINE__, "memset_s"))

#define SUBDEC_STRNCPY_S(step, dest, destMax, src, count) \
  (strncpy_s((dest), (destMax), (src), (count)) == 0 ||   \
   ::subdec::ReportFailed((step), __LINE__, "strncpy_s"))

// The formatted calls return their own result (negative = failed), since
// callers need the count.
#define SUBDEC_SNPRINTF_S(step, dest, destMax, count, ...)                                      \
  ::subdec::CheckedCount(snprintf_s((dest), (destMax), (count), __VA_ARGS__), (step), __LINE__, \
                         "snprintf_s")

#define SUBDEC_SSCANF_S(step, buffer, ...) \
  ::subdec::CheckedCount(sscanf_s((buffer), __VA_ARGS__), (step), __LINE__, "sscanf_s")

#endif

// SPDX-License-Identifier: BSD-2-Clause
