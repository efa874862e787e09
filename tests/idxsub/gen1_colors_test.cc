// SPDX-License-Identifier: BSD-2-Clause
// The background, the final alphas and the four output colours, read byte by
// byte so the test pins the byte order whatever the machine's.
#include "idxsub/gen1_steps.h"
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using ColorTest = IdxsubTest;

std::vector<uint8_t> PacketWith(uint8_t palette1, uint8_t palette2, uint8_t alpha1, uint8_t alpha2,
                                std::initializer_list<uint8_t> top,
                                std::initializer_list<uint8_t> bottom) {
  SpuBuilder b;
  uint16_t t = b.Data(top);
  uint16_t u = b.Data(bottom);
  b.SequenceWithNext(0, 0).Palette(palette1, palette2).Alpha(alpha1, alpha2).Coords(0, 3, 0, 2);
  b.Offsets(t, u).End();
  return b.Build();
}

// The expected bytes are four groups, one for each code from 0 to 3: three colour bytes, then the
// alpha.
struct ColorCase {
  const char *what;
  std::vector<uint8_t> packet;
  const uint32_t *colors;
  std::vector<uint8_t> bytes;
};

// Palette bytes 0x32 0x10 select entries 0 to 3, which share 0x112233, so they count as one colour
// although their low bytes differ.
const uint32_t kAlike[16] = {0x11223300, 0x11223301, 0x112233FF, 0x11223310};

TEST_F(ColorTest, OutputColoursByteByByte) {
  const ColorCase cases[] = {
      {"caller colours; code 0 hidden by its nibble, code 1 as background",
       PacketWith(0x32, 0x10, 0xff, 0xf0, {0x4f}, {0x00, 0x01}),
       Colors(),
       {0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x00, 0x12, 0x22, 0x32, 0xFF, 0x13, 0x23, 0x33,
        0xFF}},
      {"palette indices taken from the caller's table",
       PacketWith(0xfe, 0xdc, 0xff, 0xff, {0x4f}, {0x00, 0x01}),
       Colors(),
       {0x1C, 0x2C, 0x3C, 0xFF, 0x1D, 0x2D, 0x3D, 0x00, 0x1E, 0x2E, 0x3E, 0xFF, 0x1F, 0x2F, 0x3F,
        0xFF}},
      {"one palette index for every code: the built-in colours",
       PacketWith(0x00, 0x00, 0xff, 0xf0, {0x4f}, {0x00, 0x01}),
       Colors(),
       {0xFF, 0x00, 0x00, 0x00, 0x9B, 0xBB, 0x59, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"caller colours differing only in their low byte: the built-in colours",
       PacketWith(0x32, 0x10, 0xff, 0xff, {0x4f}, {0x00, 0x01}),
       kAlike,
       {0xFF, 0x00, 0x00, 0xFF, 0x9B, 0xBB, 0x59, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"nothing visible, background 1: built-in colours, opaque, code 1 zero",
       PacketWith(0x32, 0x10, 0x00, 0x00, {0x4f}, {0x00, 0x01}),
       Colors(),
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"nothing visible, no fill code: background 0",
       PacketWith(0x32, 0x10, 0x00, 0x00, {0x4f}, {0x5f}),
       Colors(),
       {0x00, 0x00, 0x00, 0x00, 0x9B, 0xBB, 0x59, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"visible codes that do not occur do not count",
       PacketWith(0x32, 0x10, 0x0f, 0x00, {0x4f}, {0x00, 0x01}),
       Colors(),
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"all four codes occur: all but the background become opaque",
       PacketWith(0x32, 0x10, 0xf0, 0x00, {0x45, 0x67}, {0x00, 0x02}),
       Colors(),
       {0x10, 0x20, 0x30, 0xFF, 0x11, 0x21, 0x31, 0xFF, 0x12, 0x22, 0x32, 0x00, 0x13, 0x23, 0x33,
        0xFF}},
  };
  for (const ColorCase &c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    ASSERT_EQ(Decode(c.packet, 0, c.colors), 0) << rec::Dump();
    EXPECT_EQ(PaletteBytes(), c.bytes);
    ExpectLines({});
  }
}

// The background is the colour of the first fill code over both fields in
// decoding order: the first field is decoded first.
TEST_F(ColorTest, BackgroundIsTheFirstFillCodeInDecodingOrder) {
  // First field: a fill in colour 3 on line 0; second field: a fill in 2.
  ASSERT_EQ(Decode(PacketWith(0x32, 0x10, 0xff, 0xff, {0x00, 0x03}, {0x00, 0x02})), 0);
  // The alpha of a code is at byte 4 * code + 3, so 15, 11 and 3 belong to codes 3, 2 and 0. Code
  // 0 is not drawn in either line and still keeps its alpha.
  const std::vector<uint8_t> bytes = PaletteBytes();
  EXPECT_EQ(bytes[15], 0x00) << "code 3 is the background";
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
}

// A background outside 0-3 (none found, or no decoding) counts as code 0.
TEST(IdxsubPalette, MissingBackgroundCountsAsCodeZero) {
  subdec::idxsub::IdxCtrlInfo ctrl = {};
  for (int i = 0; i < 4; ++i) {
    ctrl.au8PalIndex[i] = static_cast<uint8_t>(i);
    ctrl.au8Alpha[i] = 0xff;
  }
  // Codes 0 and 1 occur and are visible, and the four colours differ, so neither the built-in
  // colours nor the rule for all four codes comes into play.
  const uint8_t occurs[4] = {1, 1, 0, 0};
  IdxSubInfo info;
  memset(&info, 0, sizeof info);
  subdec::idxsub::IdxAssemblePalette(&ctrl, -1, occurs, Colors(), &info);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(info.au32Palette);
  EXPECT_EQ(p[3], 0x00) << "code 0 became the background";
  EXPECT_EQ(p[7], 0xFF);
  // The cleared alpha is also written back to the control record, where it was 0xff before the
  // call.
  EXPECT_EQ(ctrl.au8Alpha[0], 0);
}

}  // namespace
}  // namespace idxtest
