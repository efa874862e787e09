// The records the player shares with the decoder: field order, sizes and
// alignment on the 32-bit target, and that the colour words and stream
// readers do not depend on the machine's byte order.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "subdec/pgs.h"
#include "tests/pgs/pgs_builder.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(PgsBitmapData, reserved) == 0, "");
static_assert(offsetof(PgsBitmapData, size) == 4, "");
static_assert(offsetof(PgsBitmapData, pts) == 8, "");
static_assert(offsetof(PgsBitmapData, pixels) == 16, "");
static_assert(sizeof(PgsBitmapData) == 24, "");
static_assert(alignof(PgsBitmapData) == 8, "");

static_assert(offsetof(PgsBitmapFormat, x) == 0, "");
static_assert(offsetof(PgsBitmapFormat, y) == 4, "");
static_assert(offsetof(PgsBitmapFormat, width) == 8, "");
static_assert(offsetof(PgsBitmapFormat, height) == 12, "");
static_assert(offsetof(PgsBitmapFormat, video_width) == 16, "");
static_assert(offsetof(PgsBitmapFormat, video_height) == 20, "");
static_assert(offsetof(PgsBitmapFormat, bits_per_pixel) == 24, "");
static_assert(offsetof(PgsBitmapFormat, bits_per_color) == 28, "");
static_assert(offsetof(PgsBitmapFormat, color_count) == 32, "");
static_assert(offsetof(PgsBitmapFormat, palette) == 36, "");
static_assert(offsetof(PgsBitmapFormat, reserved) == 40, "");
static_assert(sizeof(PgsBitmapFormat) == 44, "");

static_assert(offsetof(PgsSubData, data) == 0, "");
static_assert(offsetof(PgsSubData, format) == 24, "");
static_assert(sizeof(PgsSubData) == 72, "");
#endif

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
