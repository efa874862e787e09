// The DVD sub-picture format itself, shared by both entry points: the unit
// header, the control-sequence header, the command codes with their argument
// sizes, and the command readers. Every byte is read through the bounded
// reader; a caller checks IdxArgsFit before it takes a command's arguments,
// so the readers never run off the unit.
#ifndef SUBDEC_IDXSUB_CORE_COMMAND_H
#define SUBDEC_IDXSUB_CORE_COMMAND_H

#include <stdint.h>

#include "host/byte_reader.h"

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

// Bytes of the unit header: the unit's size, then the control offset.
constexpr uint32_t IDX_UNIT_HEADER = 4;
// Bytes of a control sequence's header: date, then the next sequence's offset.
constexpr uint32_t IDX_SEQ_HEADER = 4;
constexpr uint32_t IDX_CMD_UNKNOWN = 0xffffffffu;

// Argument bytes after the command byte; IDX_CMD_UNKNOWN for codes that have
// no meaning (their size is unknown too). The end command has none.
constexpr uint32_t IdxCommandArgs(uint32_t code) {
  constexpr uint8_t kArgs[7] = {0, 0, 0, 2, 2, 6, 4};
  if (code < 7) return kArgs[code];
  return code == IDX_CMD_END ? 0 : IDX_CMD_UNKNOWN;
}

// The command byte at pos and its args argument bytes lie inside the unit.
inline bool IdxArgsFit(const ByteReader &unit, uint32_t pos, uint32_t args) {
  return uint64_t{pos} + 1 + args <= unit.len;
}

// Big-endian 16-bit number at pos (missing bytes read 0).
inline uint32_t IdxBe16(ByteReader *unit, uint32_t pos) { return ReaderBe16At(unit, pos); }

// The two 16-bit words of the unit header.
struct IdxUnitHeader {
  uint32_t u32Size;        // bytes 0-1: the unit's own size
  uint32_t u32CtrlOffset;  // bytes 2-3: the first control sequence
};
inline IdxUnitHeader IdxReadUnitHeader(ByteReader *unit) {
  return {IdxBe16(unit, 0), IdxBe16(unit, 2)};
}

// The header of the control sequence at pos.
struct IdxSeqHead {
  uint32_t u32Date;  // in 1024 ticks of the 90 kHz clock
  uint32_t u32Next;  // offset of the following sequence; its own offset for the last
};
inline IdxSeqHead IdxReadSeqHead(ByteReader *unit, uint32_t pos) {
  return {IdxBe16(unit, pos), IdxBe16(unit, pos + 2)};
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
// The pair whose three bytes start at pos.
inline IdxPair12 IdxReadPair12(ByteReader *r, uint32_t pos) {
  return IdxDecodePair12(ReaderByteAt(r, pos), ReaderByteAt(r, pos + 1), ReaderByteAt(r, pos + 2));
}

// Display area of a set-coordinates command at pos: both edges as written.
struct IdxArea {
  uint16_t u16X1, u16X2, u16Y1, u16Y2;
};
inline IdxArea IdxReadArea(ByteReader *unit, uint32_t pos) {
  const IdxPair12 x = IdxReadPair12(unit, pos + 1);
  const IdxPair12 y = IdxReadPair12(unit, pos + 4);
  return {x.u16First, x.u16Second, y.u16First, y.u16Second};
}

// The two field offsets of a set-offsets command at pos.
struct IdxOffsets {
  uint32_t u32Top, u32Bottom;
};
inline IdxOffsets IdxReadOffsets(ByteReader *unit, uint32_t pos) {
  return {IdxBe16(unit, pos + 1), IdxBe16(unit, pos + 3)};
}

// The two argument bytes of a palette or contrast command at pos.
struct IdxNibbleArgs {
  uint8_t u8First, u8Second;
};
inline IdxNibbleArgs IdxReadNibbleArgs(ByteReader *unit, uint32_t pos) {
  return {static_cast<uint8_t>(ReaderByteAt(unit, pos + 1)),
          static_cast<uint8_t>(ReaderByteAt(unit, pos + 2))};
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
