// SPDX-License-Identifier: BSD-2-Clause
// The DVD format core both generations read commands with: the argument
// sizes, the fit check, and the readers on a unit that ends where a field
// would go on (missing bytes read 0 and mark the reader).
#include "idxsub/core_command.h"

#include <gtest/gtest.h>

namespace {

using namespace subdec::idxsub;

TEST(IdxsubCoreCommand, ArgumentSizesOfEveryCode) {
  const struct {
    uint32_t code, args;
  } table[] = {{IDX_CMD_FORCE_DISPLAY, 0}, {IDX_CMD_START_DISPLAY, 0}, {IDX_CMD_STOP_DISPLAY, 0},
               {IDX_CMD_SET_PALETTE, 2},   {IDX_CMD_SET_ALPHA, 2},     {IDX_CMD_SET_COORDINATES, 6},
               {IDX_CMD_SET_OFFSETS, 4},   {IDX_CMD_END, 0},           {0x07, IDX_CMD_UNKNOWN},
               {0x80, IDX_CMD_UNKNOWN},    {0xFE, IDX_CMD_UNKNOWN}};
  for (const auto &row : table) EXPECT_EQ(IdxCommandArgs(row.code), row.args) << row.code;
}

TEST(IdxsubCoreCommand, ReadersTakeTheirBytesAtTheCommand) {
  // size 24, control at 4; a sequence header, then coordinates, offsets,
  // palette and contrast commands.
  const uint8_t unit[] = {0x00, 0x18, 0x00, 0x04, 0x01, 0x23, 0x00, 0x04, 0x05, 0x12, 0x34, 0x56,
                          0x78, 0x9A, 0xBC, 0x06, 0x00, 0x04, 0x00, 0x05, 0x03, 0x32, 0x10, 0xFF};
  subdec::ByteReader r = subdec::MakeReader(unit, sizeof unit);
  const IdxUnitHeader head = IdxReadUnitHeader(&r);
  EXPECT_EQ(head.u32Size, 24u);
  EXPECT_EQ(head.u32CtrlOffset, 4u);
  const IdxSeqHead seq = IdxReadSeqHead(&r, 4);
  EXPECT_EQ(seq.u32Date, 0x0123u);
  EXPECT_EQ(seq.u32Next, 4u);
  const IdxArea area = IdxReadArea(&r, 8);
  EXPECT_EQ(area.u16X1, 0x123u);
  EXPECT_EQ(area.u16X2, 0x456u);
  EXPECT_EQ(area.u16Y1, 0x789u);
  EXPECT_EQ(area.u16Y2, 0xABCu);
  const IdxOffsets offsets = IdxReadOffsets(&r, 15);
  EXPECT_EQ(offsets.u32Top, 4u);
  EXPECT_EQ(offsets.u32Bottom, 5u);
  const IdxNibbleArgs palette = IdxReadNibbleArgs(&r, 20);
  uint8_t codes[4];
  IdxSpreadNibbles(palette.u8First, palette.u8Second, codes);
  EXPECT_EQ(codes[0], 0);  // low nibble of the second byte
  EXPECT_EQ(codes[1], 1);
  EXPECT_EQ(codes[2], 2);  // low nibble of the first byte
  EXPECT_EQ(codes[3], 3);
  EXPECT_TRUE(subdec::ReaderOk(r));
  EXPECT_EQ(r.pos, 0u) << "positional reads leave the position";
}

TEST(IdxsubCoreCommand, ArgumentsPastTheEndDoNotFitAndReadZero) {
  const uint8_t unit[] = {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x05};
  subdec::ByteReader r = subdec::MakeReader(unit, sizeof unit);
  EXPECT_TRUE(IdxArgsFit(r, 8, 0));
  EXPECT_FALSE(IdxArgsFit(r, 8, IdxCommandArgs(IDX_CMD_SET_COORDINATES)));
  EXPECT_FALSE(IdxArgsFit(r, 0xFFFFFFFFu, 0)) << "no wrap at the top of the range";
  const IdxArea area = IdxReadArea(&r, 8);
  EXPECT_EQ(area.u16X1, 0u);
  EXPECT_EQ(area.u16Y2, 0u);
  EXPECT_FALSE(subdec::ReaderOk(r));
}

}  // namespace
