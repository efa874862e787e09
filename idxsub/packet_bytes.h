// Bounded reads from one sub-picture packet. Every read checks the position
// against the packet's end; a byte beyond it reads as 0 and is never touched.
#ifndef SUBDEC_IDXSUB_PACKET_BYTES_H
#define SUBDEC_IDXSUB_PACKET_BYTES_H

#include <stdint.h>

namespace subdec {
namespace idxsub {

// The packet as a byte range. The length equals the packet's own 16-bit size
// word once the header checks have passed, so positions computed from it stay
// far below 2^32 and their sums cannot wrap.
struct IdxBytes {
  const uint8_t *pu8Data;  // first byte of the packet
  uint32_t u32Len;         // bytes in the packet
};

inline bool IdxHas(const IdxBytes &bytes, uint32_t pos) {
  return bytes.pu8Data != nullptr && pos < bytes.u32Len;
}

inline uint32_t IdxByteAt(const IdxBytes &bytes, uint32_t pos) {
  return IdxHas(bytes, pos) ? bytes.pu8Data[pos] : 0u;
}

// Big-endian 16-bit number at pos, read byte by byte.
inline uint32_t IdxBe16At(const IdxBytes &bytes, uint32_t pos) {
  return (IdxByteAt(bytes, pos) << 8) | IdxByteAt(bytes, pos + 1);
}

// The two 12-bit numbers packed into three bytes: b0 b1[7:4] and b1[3:0] b2.
struct IdxPair12 {
  uint16_t u16First;   // b0 << 4 | high nibble of b1
  uint16_t u16Second;  // low nibble of b1 << 8 | b2
};

inline IdxPair12 IdxDecodePair12(uint32_t b0, uint32_t b1, uint32_t b2) {
  IdxPair12 pair;
  pair.u16First = static_cast<uint16_t>(((b0 << 4) | (b1 >> 4)) & 0xfffu);
  pair.u16Second = static_cast<uint16_t>((((b1 & 0x0fu) << 8) | b2) & 0xfffu);
  return pair;
}

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
