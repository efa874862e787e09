// SPDX-License-Identifier: BSD-2-Clause
// The epoch decoder's work budget and memory cap on hostile whole payloads
// (tests/pgs/epoch_attacks.h) at SD, HD and 4096 x 4096: every call's work,
// counted by the handle's meter, stays within PGS_EPOCH_WORK_PER_BYTE per
// payload byte plus one delivered display set twice over (three times for a
// damaged object), and the bytes the host has handed out never pass
// PGS_EPOCH_MEMORY_MAX.
#include <gtest/gtest.h>

#include <string>

#include "pgs/epoch.h"
#include "tests/pgs/epoch_attacks.h"
#include "tests/support/host_bytes.h"
#include "tests/support/recording_host.h"

namespace {

using namespace epochtest;

constexpr uint64_t kPalette = 256;

struct Size {
  uint32_t w, h;
};

class PgsEpochBudget : public ::testing::TestWithParam<Size> {};

TEST_P(PgsEpochBudget, EveryAttackWithinTheBudgetAndTheCap) {
  const Size s = GetParam();
  // Objects are no larger than the video, and a display set shows at most
  // two: what one delivered display set can cost at this size (three times
  // over: a damaged object's pixels after its first fault are cleared too).
  const uint64_t display = 3ull * PGS_EPOCH_PICTURES_MAX * s.w * s.h;
  for (const Attack &a : Attacks(s.w, s.h)) {
    rec::Reset();
    const uint64_t before = hostbytes::Live();
    hostbytes::ResetPeak();
    {
      Decoder d;
      ASSERT_NE(d.h, nullptr);
      for (const Bytes &p : a.packets) {
        ASSERT_LE(p.size(), kAttackPayloadMax) << a.name;
        d.Feed(p);
        const subdec::WorkMeter &m = subdec::pgs::PgsEpochLastWork(d.h);
        const uint64_t len = p.size();
        EXPECT_LE(m.u64BytesRead, len) << a.name;
        EXPECT_LE(m.u64Segments, len / 3) << a.name;
        EXPECT_LE(m.u64PixelsWritten, PGS_EPOCH_WORK_PER_BYTE * len + display + kPalette)
            << a.name << " at " << s.w << " x " << s.h;
        EXPECT_LE(m.u64PixelsWritten,
                  PGS_EPOCH_WORK_PER_BYTE * len + 3ull * PGS_EPOCH_PIXELS_MAX + kPalette)
            << a.name;
        // The handle's own count is what the host sees.
        EXPECT_EQ(subdec::pgs::PgsEpochBytesHeld(d.h) - sizeof(PgsEpochDecoder),
                  hostbytes::Live() - before - sizeof(PgsEpochDecoder))
            << a.name;
      }
    }
    EXPECT_LE(hostbytes::Peak() - before, uint64_t{PGS_EPOCH_MEMORY_MAX}) << a.name;
    EXPECT_EQ(hostbytes::Live(), before) << a.name << ": the delete left blocks behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PgsEpochBudget,
                         ::testing::Values(Size{720, 576}, Size{1920, 1080}, Size{4096, 4096}),
                         [](const ::testing::TestParamInfo<Size> &i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// The attacks are what they claim: the replaced object is shown, written
// once, from its last version.
TEST(PgsEpochBudget, ReplacedObjectIsWrittenOnceFromItsLastVersion) {
  const Attack a = Attacks(1920, 1080)[0];
  Decoder d;
  ASSERT_EQ(d.Feed(a.packets[0]), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  const subdec::WorkMeter &m = subdec::pgs::PgsEpochLastWork(d.h);
  // One buffer cleared by the host, then one decode: twice its pixels.
  EXPECT_LE(m.u64PixelsWritten, 2ull * 1920 * 1080 + PGS_EPOCH_WORK_PER_BYTE * a.packets[0].size());
  EXPECT_GE(m.u64PixelsWritten, 2ull * 1920 * 1080);
  const std::vector<uint8_t> px = Pixels(d.out.pictures[0]);
  ASSERT_EQ(px.size(), size_t(1920) * 1080);
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1919], 1);
  EXPECT_EQ(px[1920], 0);
  EXPECT_EQ(px.back(), 0);
}

// Objects shown by display sets that no record receives are not written.
TEST(PgsEpochBudget, UndeliveredDisplaySetsWriteNoPixels) {
  const Attack a = Attacks(1920, 1080)[2];  // object redrawn by every display set
  Decoder d;
  d.Feed(a.packets[0]);
  d.Feed(a.packets[1], 0, false);
  // The objects' coded bytes are kept, no pixel is written.
  EXPECT_LE(subdec::pgs::PgsEpochLastWork(d.h).u64PixelsWritten,
            PGS_EPOCH_WORK_PER_BYTE * a.packets[1].size());
  EXPECT_LT(subdec::pgs::PgsEpochLastWork(d.h).u64PixelsWritten, 1920u * 1080);
  // The next display set delivered writes the object's last version once.
  ASSERT_EQ(
      d.Feed(Cat(
          {Presentation(AttackShow(1920, 1080, {{0, 0, 0, 0}}, PGS_EPOCH_STATE_NORMAL)), End()})),
      SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(d.out.picture_count, 1u);
  EXPECT_EQ(d.out.pictures[0].new_pixels, 1u);
  EXPECT_LE(subdec::pgs::PgsEpochLastWork(d.h).u64PixelsWritten, 2ull * 1920 * 1080 + kPalette);
}

}  // namespace
