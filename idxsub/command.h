// The control-sequence reader both DVD entry points walk with: command codes,
// their argument sizes, and the arguments decoded. Callers check that the
// arguments lie inside the packet before reading them.
#ifndef SUBDEC_IDXSUB_COMMAND_H
#define SUBDEC_IDXSUB_COMMAND_H

#include <stdint.h>

#include "idxsub/packet_bytes.h"

namespace subdec {
namespace idxsub {

constexpr uint32_t IDX_CMD_FORCE_DISPLAY = 0x00;
constexpr uint32_t IDX_CMD_START_DISPLAY = 0x01;
constexpr uint32_t IDX_CMD_STOP_DISPLAY = 0x02;
constexpr uint32_t IDX_CMD_SET_PALETTE = 0x03;
constexpr uint32_t IDX_CMD_SET_ALPHA = 0x04;
constexpr uint32_t IDX_CMD_SET_COORDINATES = 0x05;
constexpr uint32_t IDX_CMD_SET_OFFSETS = 0x06;
constexpr uint32_t IDX_CMD_END = 0xff;

// Bytes of a control sequence's header: date, then the next sequence's offset.
constexpr uint32_t IDX_SEQ_HEADER = 4;
constexpr uint32_t IDX_CMD_UNKNOWN = 0xffffffffu;

// Argument bytes after the command byte; IDX_CMD_UNKNOWN for codes that have
// no meaning (their size is unknown too). The end command has none.
inline uint32_t IdxCommandArgs(uint32_t code) {
  constexpr uint8_t kArgs[7] = {0, 0, 0, 2, 2, 6, 4};
  if (code < 7) return kArgs[code];
  return code == IDX_CMD_END ? 0 : IDX_CMD_UNKNOWN;
}

// The command byte at pos and its args argument bytes lie inside the packet.
inline bool IdxArgsFit(const IdxBytes &bytes, uint32_t pos, uint32_t args) {
  return uint64_t{pos} + 1 + args <= bytes.u32Len;
}

// Display area of a set-coordinates command at pos: both edges as written.
struct IdxArea {
  uint16_t u16X1, u16X2, u16Y1, u16Y2;
};
inline IdxArea IdxReadArea(const IdxBytes &bytes, uint32_t pos) {
  const IdxPair12 x = IdxDecodePair12(IdxByteAt(bytes, pos + 1), IdxByteAt(bytes, pos + 2),
                                      IdxByteAt(bytes, pos + 3));
  const IdxPair12 y = IdxDecodePair12(IdxByteAt(bytes, pos + 4), IdxByteAt(bytes, pos + 5),
                                      IdxByteAt(bytes, pos + 6));
  return {x.u16First, x.u16Second, y.u16First, y.u16Second};
}

// The two field offsets of a set-offsets command at pos.
struct IdxOffsets {
  uint32_t u32Top, u32Bottom;
};
inline IdxOffsets IdxReadOffsets(const IdxBytes &bytes, uint32_t pos) {
  return {IdxBe16At(bytes, pos + 1), IdxBe16At(bytes, pos + 3)};
}

// The four nibbles of a palette or contrast command's two argument bytes, by
// colour code: code 0 takes the low nibble of the second byte, code 1 its
// high nibble, codes 2 and 3 the low and high nibble of the first.
inline void IdxSpreadNibbles(uint32_t b1, uint32_t b2, uint8_t au8Out[4]) {
  au8Out[0] = static_cast<uint8_t>(b2 & 0x0fu);
  au8Out[1] = static_cast<uint8_t>((b2 >> 4) & 0x0fu);
  au8Out[2] = static_cast<uint8_t>(b1 & 0x0fu);
  au8Out[3] = static_cast<uint8_t>((b1 >> 4) & 0x0fu);
}

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
