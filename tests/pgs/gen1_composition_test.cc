// SPDX-License-Identifier: BSD-2-Clause
// Presentation, window and end segments, including presentations shorter
// than the fields they are read for: the missing bytes read as 0 and nothing
// past the segment is read.
#include <gtest/gtest.h>
#include <stdint.h>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;

class PgsPresentation : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  Handle h;
};

TEST_F(PgsPresentation, FieldsAndTimeStamp) {
  ASSERT_EQ(h.Decode(Presentation(1920, 1080, 0x80, 1, 300, 900), 12345), 0);
  EXPECT_EQ(h->presentation_flag, 1);
  EXPECT_EQ(h->cur_format.video_width, 1920u);
  EXPECT_EQ(h->cur_format.video_height, 1080u);
  EXPECT_EQ(h->cur_format.x, 300u);
  EXPECT_EQ(h->cur_format.y, 900u);
  EXPECT_EQ(h->pgs_data.object_count, 1u);
  EXPECT_EQ(h->cur_data.pts, 12345);
  EXPECT_EQ(h->last_data.pts, 12345);
  EXPECT_EQ(h->last_data_flag, 0);
  EXPECT_TRUE(rec::Lines().empty());
}

TEST_F(PgsPresentation, CompositionStateZeroAsksForTheLastSubtitle) {
  for (const uint8_t state : {uint8_t{0x80}, uint8_t{0x40}}) {
    Handle other;
    ASSERT_EQ(other.Decode(Presentation(720, 576, state, 0)), 0);
    EXPECT_EQ(other->last_data_flag, 0) << int(state);
  }
  ASSERT_EQ(h.Decode(Presentation(720, 576, 0x00, 0)), 0);
  EXPECT_EQ(h->last_data_flag, 2);
}

TEST_F(PgsPresentation, PositionOutsideTheVideoBecomesZero) {
  ASSERT_EQ(h.Decode(Presentation(720, 576, 0x80, 1, 800, 100)), 0);
  EXPECT_EQ(h->cur_format.x, 0u);
  EXPECT_EQ(h->cur_format.y, 0u);
  Handle edge;
  ASSERT_EQ(edge.Decode(Presentation(720, 576, 0x80, 1, 720, 576)), 0);
  EXPECT_EQ(edge->cur_format.x, 720u);
  EXPECT_EQ(edge->cur_format.y, 576u);
}

TEST_F(PgsPresentation, NoObjectsKeepsThePosition) {
  ASSERT_EQ(h.Decode(Presentation(720, 576, 0x80, 1, 30, 40)), 0);
  ASSERT_EQ(h.Decode(Presentation(720, 576, 0x80, 0)), 0);
  EXPECT_EQ(h->pgs_data.object_count, 0u);
  EXPECT_EQ(h->cur_format.x, 30u);
  EXPECT_EQ(h->cur_format.y, 40u);
}

// Short presentations. Each is followed in its packet by a window segment,
// whose bytes must not be taken for the missing fields, and the packet is an
// exact-size heap block so a read past it shows under the sanitizers.
struct ShortCase {
  const char *what;
  size_t keep;  // bytes of the full 19-byte payload that remain
  uint32_t videoW, videoH;
  int32_t lastFlag;
  uint32_t objects, x, y;
};

class PgsShortPresentation : public ::testing::TestWithParam<ShortCase> {};

TEST_P(PgsShortPresentation, MissingBytesReadAsZero) {
  const ShortCase &c = GetParam();
  // Full payload: 0x1234 x 0x0456, state 0x80, 1 object at (0x0102, 0x0203).
  Bytes payload = PresentationPayload(0x1234, 0x0456, 0x80, 1, 0x0102, 0x0203);
  ASSERT_EQ(payload.size(), 19u);
  payload.resize(c.keep);
  for (bool alone : {true, false}) {
    Handle h;
    Bytes packet = Segment(0x16, payload);
    if (!alone) packet = Cat({packet, Window()});
    // Positions a reset leaves are 0; start from something else to see what is written.
    h->cur_format.x = 77;
    h->cur_format.y = 88;
    EXPECT_EQ(h.Decode(packet), 0) << c.what;
    EXPECT_EQ(h->presentation_flag, 1) << c.what;
    EXPECT_EQ(h->cur_format.video_width, c.videoW) << c.what;
    EXPECT_EQ(h->cur_format.video_height, c.videoH) << c.what;
    EXPECT_EQ(h->last_data_flag, c.lastFlag) << c.what;
    EXPECT_EQ(h->pgs_data.object_count, c.objects) << c.what;
    EXPECT_EQ(h->cur_format.x, c.x) << c.what;
    EXPECT_EQ(h->cur_format.y, c.y) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgsShortPresentation,
    ::testing::Values(ShortCase{"empty", 0, 0, 0, 2, 0, 77, 88},
                      ShortCase{"half a width", 1, 0x1200, 0, 2, 0, 77, 88},
                      ShortCase{"video size only", 4, 0x1234, 0x0456, 2, 0, 77, 88},
                      ShortCase{"no composition state", 7, 0x1234, 0x0456, 2, 0, 77, 88},
                      ShortCase{"state but no count", 8, 0x1234, 0x0456, 0, 0, 77, 88},
                      ShortCase{"count, no object", 11, 0x1234, 0x0456, 0, 1, 77, 88},
                      ShortCase{"object ids only", 15, 0x1234, 0x0456, 0, 1, 0, 0},
                      ShortCase{"half an x", 16, 0x1234, 0x0456, 0, 1, 0x0100, 0},
                      ShortCase{"x, no y", 17, 0x1234, 0x0456, 0, 1, 0x0102, 0},
                      ShortCase{"half a y", 18, 0x1234, 0x0456, 0, 1, 0x0102, 0x0200},
                      ShortCase{"whole", 19, 0x1234, 0x0456, 0, 1, 0x0102, 0x0203}));

TEST(PgsWindowAndEnd, OnlyMarkThatTheyWereSeen) {
  rec::Reset();
  Handle h;
  ASSERT_EQ(h.Decode(Segment(0x17, {})), 0);
  EXPECT_EQ(h->window_flag, 1);
  EXPECT_EQ(h->display_flag, 0);
  // An end segment with payload: not read, and the display set (window only)
  // is finished as incomplete.
  EXPECT_EQ(h.Decode(Segment(0x80, {1, 2, 3})), 1);
  EXPECT_EQ(h->window_flag, 0);  // reset
  EXPECT_EQ(subdec::pgs::PgssubParsePresentationSegment(nullptr, nullptr, 0), 1);
  EXPECT_EQ(rec::CountText("Error: parse presentation fail!\n", "PgssubParsePresentationSegment"),
            1);
}

}  // namespace
