// Searches over the header copy and the packet. Both are read as strings, but
// the packet's terminator is the host's promise, not ours to rely on: every
// search also stops at the end it is given.
#include "ass/parser.h"

namespace subdec {
namespace ass {
namespace {

inline unsigned char Fold(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

size_t AssKeyLen(const char *key) {
  size_t n = 0;
  while (key[n] != '\0') ++n;
  return n;
}

const char *AssFindNoCase(const char *from, const char *end, const char *key) {
  if (from == nullptr || from >= end) return nullptr;
  const size_t keyLen = AssKeyLen(key);
  for (const char *p = from; p < end && *p != '\0'; ++p) {
    size_t i = 0;
    // A zero in the text never folds equal to a key byte, so p + i stays
    // inside the string.
    while (i < keyLen && p + i < end && Fold(p[i]) == Fold(key[i])) ++i;
    if (i == keyLen) return p;
  }
  return nullptr;
}

const char *AssFindChar(const char *from, const char *end, char c) {
  if (from == nullptr) return nullptr;
  for (const char *p = from; p < end && *p != '\0'; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

}  // namespace ass
}  // namespace subdec
