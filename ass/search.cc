// Searches over the header copy and the packet. Both are read as strings, but
// the packet's terminator is the host's promise, not ours to rely on: every
// search also stops at the end it is given.
#include <stdint.h>
#include <string.h>

#include "ass/parser.h"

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
// eight bytes at a time; end when there is none before it.
const char *NextCandidate(const char *p, const char *end, unsigned char a, unsigned char b) {
  const uint64_t wa = kOnes * a;
  const uint64_t wb = kOnes * b;
  while (end - p >= 8) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    if ((AnyZeroByte(w ^ wa) | AnyZeroByte(w ^ wb) | AnyZeroByte(w)) != 0) break;
    p += 8;
  }
  for (; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == a || c == b || c == 0) return p;
  }
  return end;
}

}  // namespace

const char *AssFindNoCase(const char *from, const char *end, const char *key) {
  if (from == nullptr || from >= end) return nullptr;
  const size_t keyLen = AssKeyLen(key);
  if (keyLen == 0) return *from != '\0' ? from : nullptr;
  const unsigned char first = Fold(key[0]);
  // The two bytes that fold to the key's first one (the same byte twice when
  // it is no letter).
  const unsigned char firstUpper =
      first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 'a' + 'A') : first;
  for (const char *p = from; p < end; ++p) {
    p = NextCandidate(p, end, first, firstUpper);
    if (p >= end || *p == '\0') break;
    // Past this point the key no longer fits before the end.
    if (static_cast<size_t>(end - p) < keyLen) return nullptr;
    // A zero in the text never folds equal to a key byte, so p + i stays
    // inside the string.
    size_t i = 1;
    while (i < keyLen && Fold(p[i]) == Fold(key[i])) ++i;
    if (i == keyLen) return p;
  }
  return nullptr;
}

const char *AssFindChar(const char *from, const char *end, char c) {
  if (from == nullptr || from >= end || c == '\0') return nullptr;
  const size_t n = static_cast<size_t>(end - from);
  const char *hit = static_cast<const char *>(memchr(from, c, n));
  // The string's end comes first when a zero lies before the hit (or, with
  // no hit, anywhere: the answer is null either way).
  if (hit == nullptr || memchr(from, '\0', static_cast<size_t>(hit - from)) != nullptr) {
    return nullptr;
  }
  return hit;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
