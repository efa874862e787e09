// SPDX-License-Identifier: BSD-2-Clause
// SvrDecSetCoordinate: the set-coordinates arguments on their own.
#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

using CoordinateTest = IdxsubTest;

struct AreaCase {
  std::vector<uint8_t> bytes;  // command byte first
  int32_t width, height;
};

// Each three argument bytes pack two 12-bit edges: 0x12 0x34 0x56 is left 0x123 and right 0x456,
// so the width is 820. Inverted edges still return 0 with negative sizes, so success does not mean
// that the area can be drawn.
TEST_F(CoordinateTest, WidthWithAndHeightWithoutPlusOne) {
  const AreaCase cases[] = {
      {{0x05, 0x00, 0x02, 0xCF, 0x00, 0x00, 0x63}, 720, 99},  // 0-719 by 0-99
      {{0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02}, 4, 2},
      {{0x05, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0x456 - 0x123 + 1, 0xABC - 0x789},
      {{0x05, 0x00, 0x50, 0x05, 0x00, 0x50, 0x05}, 1, 0},          // equal edges
      {{0x05, 0xFF, 0xF0, 0x00, 0xFF, 0xF0, 0x00}, -4094, -4095},  // inverted
  };
  for (const AreaCase &c : cases) {
    rec::Reset();
    int32_t used = 0;
    EXPECT_EQ(SvrDecSetCoordinate(c.bytes.data(), 0, &info_, &used), 0);
    // The count covers the arguments only; the command byte is a seventh byte that the caller has
    // to step over itself.
    EXPECT_EQ(used, 6);
    EXPECT_EQ(info_.s32Width, c.width);
    EXPECT_EQ(info_.s32Height, c.height);
    ExpectLines({});
  }
}

TEST_F(CoordinateTest, PositionNamesTheCommandByte) {
  const uint8_t bytes[] = {0xAA, 0xBB, 0x05, 0x00, 0x02, 0xCF, 0x00, 0x00, 0x63};
  int32_t used = 0;
  ASSERT_EQ(SvrDecSetCoordinate(bytes, 2, &info_, &used), 0);
  EXPECT_EQ(info_.s32Width, 720);
  EXPECT_EQ(info_.s32Height, 99);
  // Nothing but the two sizes is written.
  IdxSubInfo expected = before_;
  expected.s32Width = 720;
  expected.s32Height = 99;
  EXPECT_EQ(memcmp(&info_, &expected, sizeof info_), 0);
}

TEST_F(CoordinateTest, NullPointersAreRefused) {
  const uint8_t bytes[7] = {0x05};
  // The value 77 is a marker that shows a refused call leaves the count unwritten.
  int32_t used = 77;
  struct Case {
    const uint8_t *bytes;
    IdxSubInfo *info;
    int32_t *used;
  } cases[] = {{nullptr, &info_, &used}, {bytes, nullptr, &used}, {bytes, &info_, nullptr}};
  for (const Case &c : cases) {
    rec::Reset();
    EXPECT_EQ(SvrDecSetCoordinate(c.bytes, 0, c.info, c.used), -1);
    ExpectLines({Dbg("SvrDecSetCoordinate", "_SVR_PADPT_SetAlpha: ptr is null!", -1)});
  }
  EXPECT_EQ(used, 77);
  ExpectUntouched();
}

// The decoder and the helper agree on the same command bytes.
TEST_F(CoordinateTest, AgreesWithTheDecoder) {
  SpuBuilder b;
  b.SequenceWithNext(0, 0).Palette(0x32, 0x10).Alpha(0xff, 0xff);
  // The helper needs the position of the command byte, so it is taken just before the command is
  // appended.
  const uint16_t at = b.Here();
  // Left and top are not zero, so both edges must enter the result: 722 - 3 + 1 is 720 and 109 -
  // 10 is 99. The field offsets lie past the packet end, and the decode still succeeds.
  b.Coords(3, 722, 10, 109).Offsets(0xffff, 0xffff).End();
  std::vector<uint8_t> bytes = b.Build();
  // The record starts uninitialised, so only the two sizes that the helper writes may be read from
  // it.
  IdxSubInfo helper;
  int32_t used = 0;
  ASSERT_EQ(SvrDecSetCoordinate(bytes.data(), at, &helper, &used), 0);
  ASSERT_EQ(Decode(bytes), 0);
  EXPECT_EQ(info_.s32Width, helper.s32Width);
  EXPECT_EQ(info_.s32Height, helper.s32Height);
  EXPECT_EQ(helper.s32Width, 720);
  EXPECT_EQ(helper.s32Height, 99);
}

}  // namespace
}  // namespace idxtest
