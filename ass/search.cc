// Searches over the header copy and the packet. Both are read as strings, but
// the packet's terminator is the host's promise, not ours to rely on: every
// search also stops at the end it is given.
#include <stdint.h>
#include <string.h>

#include "ass/parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace subdec {
namespace ass {
namespace {

// ASCII case fold: A-Z to a-z, every other byte to itself.
struct FoldTable {
  unsigned char map[256];
};

constexpr FoldTable MakeFoldTable() {
  FoldTable t{};
  for (int i = 0; i < 256; ++i) {
    t.map[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
  }
  return t;
}

constexpr FoldTable kFold = MakeFoldTable();

inline unsigned char Fold(char c) { return kFold.map[static_cast<unsigned char>(c)]; }

}  // namespace

size_t AssKeyLen(const char *key) {
  size_t n = 0;
  while (key[n] != '\0') ++n;
  return n;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when one of the eight bytes of v is zero.
inline uint64_t AnyZeroByte(uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// From p on, the first position whose byte is a or b or zero, looked for
// eight bytes at a time; end when there is none before it. The lowest
// flagged byte of a word is exact (flags above a hit may be false), so on a
// little-endian machine it is the hit.
const char *NextCandidate(const char *p, const char *end, unsigned char a, unsigned char b) {
  const uint64_t wa = kOnes * a;
  const uint64_t wb = kOnes * b;
  while (end - p >= 8) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    const uint64_t hits = AnyZeroByte(w ^ wa) | AnyZeroByte(w ^ wb) | AnyZeroByte(w);
    if (hits != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return p + (__builtin_ctzll(hits) >> 3);
#else
      break;
#endif
    }
    p += 8;
  }
  for (; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == a || c == b || c == 0) return p;
  }
  return end;
}

// The two bytes that fold to c's folded value (the same byte twice when it
// is no letter).
inline unsigned char OtherCase(unsigned char folded) {
  return folded >= 'a' && folded <= 'z' ? static_cast<unsigned char>(folded - 'a' + 'A') : folded;
}

// A byte b folds to the folded key byte t exactly when (b | m) == t, with m
// 0x20 for a letter (only its two cases give t) and 0 for any other byte.
inline unsigned char CaseBit(unsigned char folded) {
  return folded >= 'a' && folded <= 'z' ? 0x20 : 0;
}

// From q on (q - 1 readable), the first position whose byte is zero or whose
// byte and the one before it fold to the key's last two (tl, tp with their
// case bits ml, mp); end when there is none. The pair filter lets through
// almost nothing of ordinary text, so few candidates reach the full compare.
inline __attribute__((always_inline)) const char *NextPair(const char *lo, const char *q,
                                                           const char *end, unsigned char tl,
                                                           unsigned char ml, unsigned char tp,
                                                           unsigned char mp) {
#if defined(__SSE2__)
  // Sixteen bytes a step, and the last step's sixteen end at end (its bytes
  // before q, already looked at, masked off) where lo, the first readable
  // byte, leaves room for it; the words below take short texts.
  const __m128i vtl = _mm_set1_epi8(static_cast<char>(tl)),
                vml = _mm_set1_epi8(static_cast<char>(ml));
  const __m128i vtp = _mm_set1_epi8(static_cast<char>(tp)),
                vmp = _mm_set1_epi8(static_cast<char>(mp));
  const __m128i zero = _mm_setzero_si128();
  auto hitsAt = [&](const char *at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at - 1));
    const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(w, vml), vtl),
                                       _mm_cmpeq_epi8(_mm_or_si128(w1, vmp), vtp));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(pair, _mm_cmpeq_epi8(w, zero))));
  };
  while (end - q >= 16) {
    const unsigned hits = hitsAt(q);
    if (hits != 0) return q + __builtin_ctz(hits);
    q += 16;
  }
  if (q < end && end - lo >= 17) {
    const char *last = end - 16;
    const unsigned hits = hitsAt(last) & (~0u << (q - last));
    return hits != 0 ? last + __builtin_ctz(hits) : end;
  }
#else
  (void)lo;
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t wtl = kOnes * tl, wml = kOnes * ml, wtp = kOnes * tp, wmp = kOnes * mp;
  while (end - q >= 8) {
    uint64_t w, w1;
    memcpy(&w, q, sizeof w);
    memcpy(&w1, q - 1, sizeof w1);
    const uint64_t pair = ((w | wml) ^ wtl) | ((w1 | wmp) ^ wtp);
    const uint64_t hits = AnyZeroByte(pair) | AnyZeroByte(w);
    if (hits != 0) return q + (__builtin_ctzll(hits) >> 3);
    q += 8;
  }
#endif
  for (; q < end; ++q) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == 0 || ((c | ml) == tl && (static_cast<unsigned char>(q[-1]) | mp) == tp)) return q;
  }
  return end;
}

}  // namespace

namespace {

// The key of keyLen >= 2 bytes, whose last two fold to tl and tp (case bits
// ml, mp), from from on (*from not zero). Inline, so that the Dialogue
// marker, searched twice per line, gets its constants folded in.
inline const char *FindPairKey(const char *from, const char *end, const char *key, size_t keyLen,
                               unsigned char tl, unsigned char ml, unsigned char tp,
                               unsigned char mp) {
  const size_t back = keyLen - 1;
  for (const char *q = from + 1; q < end; ++q) {
    q = NextPair(from, q, end, tl, ml, tp, mp);
    if (q >= end || *q == '\0') break;
    if (static_cast<size_t>(q - from) < back) continue;  // the key cannot start before from
    const char *p = q - back;
    size_t i = 0;
    while (i + 1 < back && Fold(p[i]) == Fold(key[i])) ++i;
    if (i + 1 >= back) return p;
  }
  return nullptr;
}

// HEAD_EVENT_DIALOGUE as this file knows it: the same text, so that its
// length and last two bytes are constants here.
constexpr char kDialogue[] = "Dialogue:";

}  // namespace

// The candidates are the positions where the key's last two bytes stand: the
// markers, searched in every packet, end with a colon or a bracket after a
// letter, which ordinary text holds far less often than the letter a key
// starts with. A match is the first one by its end and so by its start; none
// holds a zero, so none lies past the text's first zero, where the scan stops.
const char *AssFindNoCase(const char *from, const char *end, const char *key) {
  if (from == nullptr || from >= end) return nullptr;
  if (key == HEAD_EVENT_DIALOGUE) {
    if (*from == '\0') return nullptr;
    constexpr size_t kLen = sizeof kDialogue - 1;
    constexpr unsigned char kLast = static_cast<unsigned char>(kDialogue[kLen - 1]);
    constexpr unsigned char kBefore = static_cast<unsigned char>(kDialogue[kLen - 2] | 0x20);
    static_assert(kLast == ':' && kBefore == 'e',
                  "the case bits below are a colon's and a letter's");
    return FindPairKey(from, end, kDialogue, kLen, kLast, 0, kBefore, 0x20);
  }
  const size_t keyLen = AssKeyLen(key);
  if (keyLen == 0) return *from != '\0' ? from : nullptr;
  const size_t back = keyLen - 1;
  const unsigned char tl = Fold(key[back]);
  if (back == 0) {
    const char *q = NextCandidate(from, end, tl, OtherCase(tl));
    return q < end && *q != '\0' ? q : nullptr;
  }
  if (*from == '\0') return nullptr;
  const unsigned char tp = Fold(key[back - 1]);
  return FindPairKey(from, end, key, keyLen, tl, CaseBit(tl), tp, CaseBit(tp));
}

const char *AssFindChar(const char *from, const char *end, char c) {
  if (from == nullptr || from >= end || c == '\0') return nullptr;
#if defined(__SSE2__)
  // One pass for c and the zero together, sixteen bytes a step, the last
  // sixteen ending at end (those before p, already looked at, masked off);
  // a text shorter than sixteen byte by byte. Lines are short: two library
  // calls cost more than the scan.
  const __m128i vc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
  auto hitsAt = [&](const char *at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, vc), _mm_cmpeq_epi8(w, zero))));
  };
  const char *hit = nullptr;
  if (end - from >= 16) {
    const char *p = from;
    for (; end - p >= 16 && hit == nullptr; p += 16) {
      const unsigned hits = hitsAt(p);
      if (hits != 0) hit = p + __builtin_ctz(hits);
    }
    if (hit == nullptr && p < end) {
      const char *last = end - 16;
      const unsigned hits = hitsAt(last) & (~0u << (p - last));
      if (hits != 0) hit = last + __builtin_ctz(hits);
    }
  } else {
    for (const char *p = from; p < end && hit == nullptr; ++p) {
      if (*p == c || *p == '\0') hit = p;
    }
  }
  return hit != nullptr && *hit == c ? hit : nullptr;
#else
  const size_t n = static_cast<size_t>(end - from);
  const char *hit = static_cast<const char *>(memchr(from, c, n));
  // The string's end comes first when a zero lies before the hit (or, with
  // no hit, anywhere: the answer is null either way).
  if (hit == nullptr || memchr(from, '\0', static_cast<size_t>(hit - from)) != nullptr) {
    return nullptr;
  }
  return hit;
#endif
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
