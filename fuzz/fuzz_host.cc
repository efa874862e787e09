// Host services for the fuzz targets: every log line is formatted (so a wrong
// argument for a fixed text shows up under the sanitizers) and then dropped.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/bounded.h"
#include "subdec/host.h"

extern "C" {

void PlayerPrintf(int, const char *func, int, const char *fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  (void)func;
}

void PlayerDbgPrintf(int, const char *func, int, const char *msg, int) {
  volatile size_t n = strlen(func) + strlen(msg);  // both must be real strings
  (void)n;
}

void *PlayerMallocZ(uint32_t size) { return subdec::bounded::AllocZeroed(size); }

void *PlayerReallocS(void *old, uint32_t oldSize, uint32_t newSize) {
  return subdec::bounded::ReallocZeroed(old, oldSize, newSize);
}

int memcpy_s(void *d, size_t m, const void *s, size_t n) { return subdec::bounded::MemCopy(d, m, s, n); }
int memset_s(void *d, size_t m, int c, size_t n) { return subdec::bounded::MemSet(d, m, c, n); }
int strncpy_s(char *d, size_t m, const char *s, size_t n) { return subdec::bounded::StrNCopy(d, m, s, n); }

int snprintf_s(char *d, size_t m, size_t n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VFormat(d, m, n, fmt, ap);
  va_end(ap);
  return r;
}

int sscanf_s(const char *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = subdec::bounded::VScan(b, fmt, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
