// Our own small bounds-checked library. Failures never write past the
// destination; where a failure leaves a string destination, it is emptied.
#include "host/impl/bounded.h"

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if SUBDEC_BOUNDED_WIDE_FILL
#include <immintrin.h>
#endif

namespace subdec {
namespace bounded {

#if SUBDEC_BOUNDED_WIDE_FILL
// Large fills with aligned 32-byte stores: one store a cycle, none split over
// two cache lines. The C library's fill of these sizes (a string instruction
// on the block as it is aligned, 16 bytes past a 32-byte boundary for a heap
// block) measured 10-35 % slower from 4 KB to 32 KB and never faster up to
// 4 MB on the benchmark machine (AMD EPYC, AVX2).
__attribute__((target("avx2"))) void FillWide(void *dest, int c, size_t count) {
  char *p = static_cast<char *>(dest);
  char *const end = p + count;
  const __m256i v = _mm256_set1_epi8(static_cast<char>(c));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
  char *q = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t{31});
  for (; end - q >= 128; q += 128) {
    _mm256_store_si256(reinterpret_cast<__m256i *>(q), v);
    _mm256_store_si256(reinterpret_cast<__m256i *>(q + 32), v);
    _mm256_store_si256(reinterpret_cast<__m256i *>(q + 64), v);
    _mm256_store_si256(reinterpret_cast<__m256i *>(q + 96), v);
  }
  for (; end - q >= 32; q += 32) _mm256_store_si256(reinterpret_cast<__m256i *>(q), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(end - 32), v);
}

bool HaveWideFill() {
  // Initialised here, not by the compiler's start-up code, so a fill made by
  // another library's constructor before that code ran still asks correctly.
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#endif

int StrNCopy(char *dest, size_t destMax, const char *src, size_t count) {
  if (dest == nullptr || destMax == 0 || destMax > kMaxCapacity) return kErrInvalid;
  if (src == nullptr) {
    dest[0] = '\0';
    return kErrInvalid;
  }
  // Length of what is to be copied, never looking past count bytes of src.
  size_t n = 0;
  while (n < count && src[n] != '\0') ++n;
  if (n >= destMax) {
    dest[0] = '\0';
    return kErrRange;
  }
  if (Overlaps(dest, n + 1, src, n)) {
    dest[0] = '\0';
    return kErrOverlap;
  }
  memcpy(dest, src, n);
  dest[n] = '\0';
  return 0;
}

namespace {

// The formatter's output: at most limit characters, the rest counted as cut.
struct Sink {
  char *dest;
  size_t limit;
  size_t len = 0;
  bool cut = false;

  size_t Room() const { return limit - len; }
  void Put(const char *s, size_t n) {
    if (n > Room()) {
      n = Room();
      cut = true;
    }
    memcpy(dest + len, s, n);
    len += n;
  }
  void Pad(char c, size_t n) {
    if (n > Room()) {
      n = Room();
      cut = true;
    }
    memset(dest + len, c, n);
    len += n;
  }
};

// One conversion: flags, width and precision as parsed (a '*' already taken
// from the arguments), the length modifier and the conversion letter.
struct Spec {
  char flags[8] = {};
  size_t nflags = 0;
  int width = -1;
  int precision = -1;
  char length[3] = {};
  char conv = 0;
};

const char *ParseSpec(const char *p, Spec *spec, va_list *ap) {
  while (*p != '\0' && strchr("-+ #0", *p) != nullptr) {
    if (spec->nflags + 1 < sizeof spec->flags) spec->flags[spec->nflags++] = *p;
    ++p;
  }
  if (*p == '*') {
    int w = va_arg(*ap, int);
    if (w < 0) {
      if (spec->nflags + 1 < sizeof spec->flags) spec->flags[spec->nflags++] = '-';
      w = w == INT_MIN ? INT_MAX : -w;
    }
    spec->width = w;
    ++p;
  } else if (isdigit(static_cast<unsigned char>(*p))) {
    long w = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      if (w <= INT_MAX / 10) w = w * 10 + (*p - '0');
      ++p;
    }
    spec->width = w > INT_MAX ? INT_MAX : static_cast<int>(w);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      const int prec = va_arg(*ap, int);
      spec->precision = prec < 0 ? -1 : prec;
      ++p;
    } else {
      long prec = 0;
      while (isdigit(static_cast<unsigned char>(*p))) {
        if (prec <= INT_MAX / 10) prec = prec * 10 + (*p - '0');
        ++p;
      }
      spec->precision = prec > INT_MAX ? INT_MAX : static_cast<int>(prec);
    }
  }
  size_t n = 0;
  while (n < 2 && *p != '\0' && strchr("hlLqjzt", *p) != nullptr) spec->length[n++] = *p++;
  spec->conv = *p;
  return *p == '\0' ? p : p + 1;
}

// A string conversion reads no more of its argument than can show: what fits
// in the room left (one more, to tell a cut), or the field width when the
// padding depends on the length, or the precision.
void FormatString(Sink *out, const Spec &spec, const char *s) {
  if (s == nullptr) s = "(null)";
  size_t look = out->Room() + 1;
  if (spec.width > 0 && static_cast<size_t>(spec.width) > look)
    look = static_cast<size_t>(spec.width);
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < look) {
    look = static_cast<size_t>(spec.precision);
  }
  const size_t n = strnlen(s, look);
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const bool left = memchr(spec.flags, '-', spec.nflags) != nullptr;
  if (!left && width > n) out->Pad(' ', width - n);
  out->Put(s, n);
  if (left && width > n) out->Pad(' ', width - n);
}

// Numbers, characters and pointers: bounded by their own nature, so the C
// library formats them one at a time into a small buffer.
bool FormatScalar(Sink *out, const Spec &spec, va_list *ap) {
  char sub[40];
  size_t k = 0;
  sub[k++] = '%';
  for (size_t i = 0; i < spec.nflags; ++i) sub[k++] = spec.flags[i];
  char num[32];
  if (spec.width >= 0) {
    snprintf(num, sizeof num, "%d", spec.width);
    for (const char *q = num; *q != '\0'; ++q) sub[k++] = *q;
  }
  if (spec.precision >= 0) {
    snprintf(num, sizeof num, ".%d", spec.precision);
    for (const char *q = num; *q != '\0'; ++q) sub[k++] = *q;
  }
  for (const char *q = spec.length; *q != '\0'; ++q) sub[k++] = *q;
  sub[k++] = spec.conv;
  sub[k] = '\0';

  const bool hh = strcmp(spec.length, "hh") == 0;
  const bool h = strcmp(spec.length, "h") == 0;
  const bool l = strcmp(spec.length, "l") == 0;
  const bool ll = strcmp(spec.length, "ll") == 0 || strcmp(spec.length, "q") == 0;
  const bool z = strcmp(spec.length, "z") == 0;
  const bool j = strcmp(spec.length, "j") == 0;
  const bool t = strcmp(spec.length, "t") == 0;
  const bool bigL = strcmp(spec.length, "L") == 0;
  const bool none = spec.length[0] == '\0';

  char small[512];
  char *buf = small;
  size_t cap = sizeof small;
  char *big = nullptr;
  int want = -1;
  // Formats into buf, growing it once when a wide field does not fit.
#define SUBDEC_FORMAT_ONE(value)                                        \
  do {                                                                  \
    want = snprintf(buf, cap, sub, value);                              \
    if (want >= 0 && static_cast<size_t>(want) >= cap) {                \
      big = static_cast<char *>(malloc(static_cast<size_t>(want) + 1)); \
      if (big == nullptr) return false;                                 \
      buf = big;                                                        \
      cap = static_cast<size_t>(want) + 1;                              \
      want = snprintf(buf, cap, sub, value);                            \
    }                                                                   \
  } while (0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  switch (spec.conv) {
    case 'd':
    case 'i':
      if (none || hh || h) {
        const int v = va_arg(*ap, int);
        SUBDEC_FORMAT_ONE(v);
      } else if (l) {
        const long v = va_arg(*ap, long);
        SUBDEC_FORMAT_ONE(v);
      } else if (ll) {
        const long long v = va_arg(*ap, long long);
        SUBDEC_FORMAT_ONE(v);
      } else if (z || t) {
        const ptrdiff_t v = va_arg(*ap, ptrdiff_t);
        SUBDEC_FORMAT_ONE(v);
      } else if (j) {
        const intmax_t v = va_arg(*ap, intmax_t);
        SUBDEC_FORMAT_ONE(v);
      } else {
        return false;
      }
      break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (none || hh || h) {
        const unsigned v = va_arg(*ap, unsigned);
        SUBDEC_FORMAT_ONE(v);
      } else if (l) {
        const unsigned long v = va_arg(*ap, unsigned long);
        SUBDEC_FORMAT_ONE(v);
      } else if (ll) {
        const unsigned long long v = va_arg(*ap, unsigned long long);
        SUBDEC_FORMAT_ONE(v);
      } else if (z || t) {
        const size_t v = va_arg(*ap, size_t);
        SUBDEC_FORMAT_ONE(v);
      } else if (j) {
        const uintmax_t v = va_arg(*ap, uintmax_t);
        SUBDEC_FORMAT_ONE(v);
      } else {
        return false;
      }
      break;
    case 'c':
      if (!none) return false;
      {
        const int v = va_arg(*ap, int);
        SUBDEC_FORMAT_ONE(v);
      }
      break;
    case 'p':
      if (!none) return false;
      {
        void *v = va_arg(*ap, void *);
        SUBDEC_FORMAT_ONE(v);
      }
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (bigL) {
        const long double v = va_arg(*ap, long double);
        SUBDEC_FORMAT_ONE(v);
      } else if (none || l) {
        const double v = va_arg(*ap, double);
        SUBDEC_FORMAT_ONE(v);
      } else {
        return false;
      }
      break;
    default:
      return false;  // %n, wide strings and unknown letters are refused
  }
#pragma GCC diagnostic pop
#undef SUBDEC_FORMAT_ONE
  if (want >= 0) out->Put(buf, static_cast<size_t>(want));
  free(big);
  return want >= 0;
}

}  // namespace

// Our own printf loop rather than vsnprintf: vsnprintf measures every string
// argument to its end to report the full length, so a caller that formats
// "%s" of a long text with a small count pays for the whole text each time.
// Here a string is read only as far as its output can reach.
int VFormat(char *dest, size_t destMax, size_t count, const char *fmt, va_list ap) {
  if (dest == nullptr || destMax == 0 || destMax > kMaxCapacity) return -1;
  if (fmt == nullptr) {
    dest[0] = '\0';
    return -1;
  }
  Sink out{dest, count < destMax - 1 ? count : destMax - 1};
  va_list args;
  va_copy(args, ap);
  bool ok = true;
  for (const char *p = fmt; ok && *p != '\0';) {
    if (*p != '%') {
      const char *next = strchr(p, '%');
      const size_t n = next != nullptr ? static_cast<size_t>(next - p) : strlen(p);
      out.Put(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      out.Put("%", 1);
      p += 2;
      continue;
    }
    Spec spec;
    p = ParseSpec(p + 1, &spec, &args);
    if (spec.conv == 's') {
      if (spec.length[0] != '\0') {
        ok = false;
      } else {
        FormatString(&out, spec, va_arg(args, const char *));
      }
    } else {
      ok = FormatScalar(&out, spec, &args);
    }
  }
  va_end(args);
  if (!ok) {
    dest[0] = '\0';
    return -1;
  }
  dest[out.len] = '\0';
  if (out.cut || out.len > INT_MAX) return -1;  // truncated, still terminated
  return static_cast<int>(out.len);
}

void *AllocZeroed(uint32_t size) { return calloc(1, size == 0 ? 1 : size); }

void *ReallocZeroed(void *old, uint32_t oldSize, uint32_t newSize) {
  void *p = realloc(old, newSize == 0 ? 1 : newSize);
  if (p == nullptr) {
    free(old);
    return nullptr;
  }
  if (newSize > oldSize) memset(static_cast<char *>(p) + oldSize, 0, newSize - oldSize);
  return p;
}

namespace {

// A tiny scanf. It knows the conversions a subtitle parser needs: d i u x X o
// with hh h l ll z j modifiers, s c [set] n and %%, widths and '*'. Every
// string destination is followed by its capacity (size_t).

bool InSet(const unsigned char *setBegin, const unsigned char *setEnd, bool negate,
           unsigned char c) {
  bool found = false;
  for (const unsigned char *p = setBegin; p < setEnd; ++p) {
    if (p + 2 < setEnd && p[1] == '-') {
      if (c >= p[0] && c <= p[2]) found = true;
      p += 2;
    } else if (*p == c) {
      found = true;
    }
  }
  return found != negate;
}

enum class Size { kInt, kChar, kShort, kLong, kLongLong, kSize, kMax };

void StoreSigned(va_list *ap, Size size, long long v) {
  switch (size) {
    case Size::kChar:
      *va_arg(*ap, signed char *) = static_cast<signed char>(v);
      break;
    case Size::kShort:
      *va_arg(*ap, short *) = static_cast<short>(v);
      break;
    case Size::kLong:
      *va_arg(*ap, long *) = static_cast<long>(v);
      break;
    case Size::kLongLong:
      *va_arg(*ap, long long *) = v;
      break;
    case Size::kSize:
      *va_arg(*ap, size_t *) = static_cast<size_t>(v);
      break;
    case Size::kMax:
      *va_arg(*ap, intmax_t *) = v;
      break;
    case Size::kInt:
      *va_arg(*ap, int *) = static_cast<int>(v);
      break;
  }
}

void StoreUnsigned(va_list *ap, Size size, unsigned long long v) {
  switch (size) {
    case Size::kChar:
      *va_arg(*ap, unsigned char *) = static_cast<unsigned char>(v);
      break;
    case Size::kShort:
      *va_arg(*ap, unsigned short *) = static_cast<unsigned short>(v);
      break;
    case Size::kLong:
      *va_arg(*ap, unsigned long *) = static_cast<unsigned long>(v);
      break;
    case Size::kLongLong:
      *va_arg(*ap, unsigned long long *) = v;
      break;
    case Size::kSize:
      *va_arg(*ap, size_t *) = static_cast<size_t>(v);
      break;
    case Size::kMax:
      *va_arg(*ap, uintmax_t *) = v;
      break;
    case Size::kInt:
      *va_arg(*ap, unsigned *) = static_cast<unsigned>(v);
      break;
  }
}

int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads an integer of at most width characters. Returns false on no digits.
bool ScanInteger(const char **pin, size_t width, int base, bool *negative,
                 unsigned long long *value) {
  const char *p = *pin;
  size_t used = 0;
  *negative = false;
  if (used < width && (*p == '+' || *p == '-')) {
    *negative = *p == '-';
    ++p;
    ++used;
  }
  if (base == 0) {
    if (used < width && *p == '0') {
      if (used + 1 < width && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
        used += 2;
      } else {
        base = 8;
      }
    } else {
      base = 10;
    }
  } else if (base == 16 && used + 1 < width && *p == '0' && (p[1] == 'x' || p[1] == 'X') &&
             DigitValue(p[2]) < 16) {
    p += 2;
    used += 2;
  }
  unsigned long long v = 0;
  bool any = false;
  while (used < width && DigitValue(static_cast<unsigned char>(*p)) < base) {
    unsigned d = static_cast<unsigned>(DigitValue(static_cast<unsigned char>(*p)));
    if (v > (ULLONG_MAX - d) / static_cast<unsigned>(base)) {
      v = ULLONG_MAX;  // saturate, as strtoull does
    } else {
      v = v * static_cast<unsigned>(base) + d;
    }
    any = true;
    ++p;
    ++used;
  }
  if (!any) return false;
  *pin = p;
  *value = v;
  return true;
}

}  // namespace

int VScan(const char *buffer, const char *fmt, va_list ap) {
  if (buffer == nullptr || fmt == nullptr) return -1;
  va_list args;
  va_copy(args, ap);
  const char *in = buffer;
  int assigned = 0;
  bool converted = false;  // any conversion reached input
  int result = 0;
  const unsigned char *f = reinterpret_cast<const unsigned char *>(fmt);

  while (*f != '\0') {
    if (isspace(*f)) {
      while (isspace(*f)) ++f;
      while (isspace(static_cast<unsigned char>(*in))) ++in;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      unsigned char lit = *f == '%' ? '%' : *f;
      f += *f == '%' ? 2 : 1;
      if (lit == '%') {
        while (isspace(static_cast<unsigned char>(*in))) ++in;
      }
      if (*in == '\0') {
        result = converted ? assigned : -1;
        goto done;
      }
      if (static_cast<unsigned char>(*in) != lit) goto matched;
      ++in;
      continue;
    }
    {
      ++f;  // past '%'
      bool suppress = false;
      if (*f == '*') {
        suppress = true;
        ++f;
      }
      size_t width = 0;
      bool hasWidth = false;
      while (*f >= '0' && *f <= '9') {
        size_t digit = static_cast<size_t>(*f - '0');
        width = width > (SIZE_MAX - digit) / 10 ? SIZE_MAX : width * 10 + digit;
        hasWidth = true;
        ++f;
      }
      if (hasWidth && width == 0) {
        result = -1;
        goto done;
      }
      Size size = Size::kInt;
      if (*f == 'h') {
        ++f;
        size = Size::kShort;
        if (*f == 'h') {
          ++f;
          size = Size::kChar;
        }
      } else if (*f == 'l') {
        ++f;
        size = Size::kLong;
        if (*f == 'l') {
          ++f;
          size = Size::kLongLong;
        }
      } else if (*f == 'z') {
        ++f;
        size = Size::kSize;
      } else if (*f == 'j') {
        ++f;
        size = Size::kMax;
      }
      unsigned char conv = *f;
      if (conv == '\0') {
        result = -1;
        goto done;
      }
      ++f;

      if (conv == 'n') {
        if (!suppress) StoreSigned(&args, size, static_cast<long long>(in - buffer));
        continue;
      }

      if (conv != 'c' && conv != '[') {
        while (isspace(static_cast<unsigned char>(*in))) ++in;
      }
      if (*in == '\0') {
        result = converted ? assigned : -1;
        goto done;
      }
      converted = true;

      switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
          int base = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
          bool negative = false;
          unsigned long long v = 0;
          if (!ScanInteger(&in, hasWidth ? width : SIZE_MAX, base, &negative, &v)) goto matched;
          if (!suppress) {
            if (conv == 'd' || conv == 'i') {
              long long sv;
              if (negative) {
                sv = v > static_cast<unsigned long long>(LLONG_MAX) + 1
                         ? LLONG_MIN
                         : -static_cast<long long>(v - 1) - 1;
              } else {
                sv = v > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                                    : static_cast<long long>(v);
              }
              StoreSigned(&args, size, sv);
            } else {
              StoreUnsigned(&args, size, negative ? 0 - v : v);
            }
            ++assigned;
          }
          break;
        }
        case 's':
        case 'c':
        case '[': {
          const unsigned char *setBegin = nullptr;
          const unsigned char *setEnd = nullptr;
          bool negate = false;
          if (conv == '[') {
            if (*f == '^') {
              negate = true;
              ++f;
            }
            setBegin = f;
            if (*f == ']') ++f;  // a leading ']' is a member
            while (*f != '\0' && *f != ']') ++f;
            if (*f != ']') {
              result = -1;
              goto done;
            }
            setEnd = f;
            ++f;
          }
          char *dest = nullptr;
          size_t cap = 0;
          if (!suppress) {
            dest = va_arg(args, char *);
            cap = va_arg(args, size_t);
            if (dest == nullptr || cap == 0) {
              result = -1;
              goto done;
            }
          }
          size_t limit = hasWidth ? width : (conv == 'c' ? 1 : SIZE_MAX);
          size_t n = 0;
          const char *start = in;
          while (n < limit && in[n] != '\0') {
            unsigned char ch = static_cast<unsigned char>(in[n]);
            if (conv == 's' && isspace(ch)) break;
            if (conv == '[' && !InSet(setBegin, setEnd, negate, ch)) break;
            ++n;
          }
          if (conv == 'c' && n < limit) {  // input ended inside the characters
            if (dest != nullptr) dest[0] = '\0';
            result = -1;
            goto done;
          }
          if (n == 0) goto matched;  // empty scan set match
          if (!suppress) {
            size_t need = conv == 'c' ? n : n + 1;
            if (need > cap) {
              dest[0] = '\0';
              result = -1;
              goto done;
            }
            memcpy(dest, start, n);
            if (conv != 'c') dest[n] = '\0';
            ++assigned;
          }
          in += n;
          break;
        }
        default:
          result = -1;  // an unsupported conversion is a caller's error
          goto done;
      }
    }
  }
matched:
  result = assigned;
done:
  va_end(args);
  return result;
}

}  // namespace bounded
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
