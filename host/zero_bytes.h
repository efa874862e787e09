// SPDX-License-Identifier: BSD-2-Clause
// Spans of non-zero bytes found eight at a time: the literal pixels of the
// PGS and the DVB 8-bit run-length codes are any byte but 0x00, so a span of
// them is copied a word at a time up to its first 0x00.
#ifndef SUBDEC_HOST_ZERO_BYTES_H
#define SUBDEC_HOST_ZERO_BYTES_H

#include <stdint.h>

namespace subdec {

// The high bit of the lowest zero byte of v is set, and nothing below it
// (bytes above that one may show false marks).
inline uint64_t ZeroByteMask(uint64_t v) {
  return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// How many of the eight bytes loaded into w (in memory order, little-endian)
// come before the first 0x00: 8 when there is none.
inline uint32_t NonZeroLead(uint64_t w) {
  const uint64_t zeros = ZeroByteMask(w);
  return zeros == 0 ? 8u : static_cast<uint32_t>(__builtin_ctzll(zeros)) >> 3;
}
#endif

}  // namespace subdec

#endif
