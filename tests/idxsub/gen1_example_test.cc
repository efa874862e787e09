// SPDX-License-Identifier: BSD-2-Clause
// The 31-byte packet decoded end to end, and what a successful call writes
// and leaves alone in the caller's record.
#include <thread>

#include "tests/idxsub/idxsub_fixture.h"

namespace idxtest {
namespace {

const std::vector<uint8_t> kExample = {0x00, 0x1F, 0x00, 0x07,  // size 31, control at 7
                                       0x4F,        // first field: run 1 in 0, run 3 in 3
                                       0x00, 0x01,  // second field: fill the line with 1
                                       0x00, 0x00, 0x00, 0x07,  // date 0, next offset 7
                                       0x03, 0x32, 0x10,        // palette 0 1 2 3
                                       0x04, 0xFF, 0xF0,        // alpha 0 F F F
                                       0x05, 0x00, 0x00, 0x03, 0x00,
                                       0x00, 0x02,                    // columns 0-3, lines 0-2
                                       0x06, 0x00, 0x04, 0x00, 0x05,  // fields at 4 and 5
                                       0x01, 0xFF};

using ExampleTest = IdxsubTest;

TEST_F(ExampleTest, BuilderWritesTheSamePacket) {
  SpuBuilder b;
  Fields f = AddFields(&b);
  b.Sequence(0).Palette(0x32, 0x10).Alpha(0xff, 0xf0).Coords(0, 3, 0, 2);
  b.Offsets(f.top, f.bottom).Start().End();
  EXPECT_EQ(b.Build(), kExample);
}

TEST_F(ExampleTest, ThirtyOneBytePacketDecodes) {
  ASSERT_EQ(Decode(kExample, 500), 0) << rec::Dump();
  // No next offset follows the end command, so the two offsets disagree.
  ExpectLines({BrokenCtrl()});

  EXPECT_EQ(info_.s32Width, 4);
  EXPECT_EQ(info_.s32Height, 2);
  EXPECT_EQ(info_.u32PicSize, 8u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0333", "1111"}));
  EXPECT_EQ(info_.s32X, -1);
  EXPECT_EQ(info_.s32Y, -1);
  EXPECT_EQ(info_.u64Pts, 0x0123456789abcdefull);
  EXPECT_EQ(info_.u32Duration, 0u) << "no stop command";
  EXPECT_EQ(info_.u32Head, 0u);

  // Caller colours 0-3, most significant byte first, alpha in the last byte:
  // code 0 has alpha nibble 0, code 1 is the background.
  const std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x00,
                                     0x12, 0x22, 0x32, 0xFF, 0x13, 0x23, 0x33, 0xFF};
  EXPECT_EQ(PaletteBytes(), want);
}

TEST_F(ExampleTest, WordsTheDecoderDoesNotOwnStayAsTheyWere) {
  ASSERT_EQ(Decode(kExample), 0);
  EXPECT_EQ(info_.u32Reserved0, before_.u32Reserved0);
  EXPECT_EQ(info_.u32Reserved1, before_.u32Reserved1);
  EXPECT_EQ(info_.u32Reserved2, before_.u32Reserved2);
  for (int i = 4; i < 256; ++i) ASSERT_EQ(info_.au32Palette[i], before_.au32Palette[i]) << i;
}

TEST_F(ExampleTest, EachCallStartsAfresh) {
  ASSERT_EQ(Decode(kExample), 0);
  std::vector<std::string> first = Rows();
  std::vector<uint8_t> firstColors = PaletteBytes();
  rec::Reset();
  ASSERT_EQ(Decode(kExample), 0);  // frees the first picture, as a caller must
  EXPECT_EQ(Rows(), first);
  EXPECT_EQ(PaletteBytes(), firstColors);
  ExpectLines({BrokenCtrl()});
}

// No state is shared between calls: threads decoding into their own records
// all get the same picture and colours.
TEST(IdxsubThreads, ConcurrentDecodesAgree) {
  rec::Reset();
  constexpr int kThreads = 4;
  int mismatches[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      const uint8_t expectedPic[8] = {0, 3, 3, 3, 1, 1, 1, 1};
      const uint8_t expectedColors[16] = {0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x00,
                                          0x12, 0x22, 0x32, 0xFF, 0x13, 0x23, 0x33, 0xFF};
      for (int i = 0; i < 200; ++i) {
        IdxPacket packet = {};
        packet.u32Len = static_cast<uint32_t>(kExample.size());
        packet.pu8Addr = kExample.data();
        IdxSubInfo info;
        memset(&info, 0, sizeof info);
        if (IdxsubDecode(&packet, &info, Colors()) != 0 || info.u32PicSize != 8 ||
            memcmp(info.pu8PicData, expectedPic, 8) != 0 ||
            memcmp(info.au32Palette, expectedColors, 16) != 0) {
          ++mismatches[t];
        }
        free(info.pu8PicData);
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(rec::CountText("WARNING! broken control data! dismissed ctrloffset!"), kThreads * 200);
}

}  // namespace
}  // namespace idxtest
