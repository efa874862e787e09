// SPDX-License-Identifier: BSD-2-Clause
// The records the player shares with the decoder: field order, sizes and
// alignment on the 32-bit target, and that the colour words and stream
// readers do not depend on the machine's byte order.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "subdec/pgs.h"
#include "tests/pgs/pgs_builder.h"

// The 32-bit layout is pinned in the library's own build (host/abi_layout.cc).

// On every target: natural alignment, the record a multiple of 8.
static_assert(offsetof(PgsBitmapData, pts) % 8 == 0, "");
static_assert(sizeof(PgsSubData) % 8 == 0, "");
static_assert(offsetof(PgsSubData, format) == sizeof(PgsBitmapData), "");

namespace {

using namespace pgstest;

TEST(PgsReaders, BigEndianWhateverTheMachine) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
  const uint8_t *c = bytes;
  EXPECT_EQ(PgsBinaryReadBe24(&c), 1u * 65536 + 2 * 256 + 3);
  EXPECT_EQ(c, bytes + 3);
  c = bytes + 4;
  EXPECT_EQ(PgsBinaryReadByte(&c), 255u);
  EXPECT_EQ(c, bytes + 5);
  c = bytes;
  EXPECT_EQ(PgsBinaryReadBe16(&c), 0x0102u);
  EXPECT_EQ(c, bytes + 2);
  // Unaligned 32-bit read.
  const uint8_t four[] = {0x80, 0x02, 0x03, 0x04};
  c = four;
  EXPECT_EQ(PgsBinaryReadBe32(&c), 0x80020304u);
  EXPECT_EQ(c, four + 4);
  const uint8_t odd[] = {0x00, 0xDE, 0xAD, 0xBE, 0xEF};
  c = odd + 1;
  EXPECT_EQ(PgsBinaryReadBe32(&c), 0xDEADBEEFu);
}

// A colour word is an integer in the machine's byte order with alpha in the
// top byte and blue in the bottom one: its bytes in memory follow the machine.
TEST(PgsColourWords, IntegerLayoutAndMachineOrder) {
  Handle h;
  Out out;
  // (81, 240, 90): red 254, green 0, blue 0; alpha 0x7F.
  Bytes packet = Cat({Presentation(720, 576, 0x80, 1, 0, 0), Window(),
                      Palette({{7, 81, 240, 90, 0x7F}}), ObjectWhole(1, 1, {0x07}), End()});
  ASSERT_EQ(h.Decode(packet, 0, out.p()), 2);
  ASSERT_NE(out.sub.format.palette, nullptr);
  const uint32_t word = out.sub.format.palette[7];
  EXPECT_EQ(word, 0x7FFE0000u);
  EXPECT_EQ(word >> 24, 0x7Fu);
  EXPECT_EQ((word >> 16) & 0xFF, 0xFEu);

  uint8_t inMemory[4];
  memcpy(inMemory, &out.sub.format.palette[7], 4);
  const uint32_t probe = 1;
  uint8_t first;
  memcpy(&first, &probe, 1);
  const bool little = first == 1;
  const uint8_t expectLittle[4] = {0x00, 0x00, 0xFE, 0x7F};
  const uint8_t expectBig[4] = {0x7F, 0xFE, 0x00, 0x00};
  EXPECT_EQ(memcmp(inMemory, little ? expectLittle : expectBig, 4), 0);
}

}  // namespace
