#include "host/checked.h"

namespace subdec {

bool ReportChecked(bool ok, const char *step, int line, const char *callee) {
  if (!ok) PlayerPrintf(SUBDEC_LOG_WARN, step, line, "[%s:%d] %s failed\n", step, line, callee);
  return ok;
}

int CheckedCount(int result, const char *step, int line, const char *callee) {
  ReportChecked(result >= 0, step, line, callee);
  return result;
}

}  // namespace subdec
