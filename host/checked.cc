/*
 * Turns a failed bounds-checked call into a warning and false.
 */
#include "host/checked.h"

namespace subdec {

bool ReportFailed(const char *step, int line, const char *callee) {
  // Step and line are passed twice: as log origin and message text.
  PlayerPrintf(SUBDEC_LOG_WARN, step, line, "[%s:%d] %s failed\n", step, line, callee);
  return false;
}

}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
