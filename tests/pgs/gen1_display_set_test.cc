// SPDX-License-Identifier: BSD-2-Clause
// Display-set completion: the new subtitle, the clearing display set, the
// re-shown last subtitle, the output record's ownership and the reset.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;

const char kIncomplete[] =
    "Error: There have error in this subtitle, it has lose or error in some segment!\n";

class PgsDisplaySet : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  // Delivers the worked 4 x 2 example at (10, 20) in 720 x 576.
  void DeliverExample(int64_t pts = 1000) {
    ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), pts, out.p()), 2) << rec::Dump();
    out.Take();
  }
  Handle h;
  Out out;
};

TEST_F(PgsDisplaySet, CompleteDisplaySetInOnePacket) {
  ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 90000, out.p()), 2) << rec::Dump();
  const PgsSubData &s = out.sub;
  EXPECT_EQ(s.data.reserved, 0u);
  EXPECT_EQ(s.data.size, 8u);
  EXPECT_EQ(s.data.pts, 90000);
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(s.format.x, 10u);
  EXPECT_EQ(s.format.y, 20u);
  EXPECT_EQ(s.format.width, 4u);
  EXPECT_EQ(s.format.height, 2u);
  EXPECT_EQ(s.format.video_width, 720u);
  EXPECT_EQ(s.format.video_height, 576u);
  EXPECT_EQ(s.format.bits_per_pixel, 8u);
  EXPECT_EQ(s.format.bits_per_color, 32u);
  EXPECT_EQ(s.format.color_count, 256u);
  ASSERT_NE(s.format.palette, nullptr);
  EXPECT_EQ(s.format.palette[1], 0xFFFFFFFFu);
  EXPECT_EQ(s.format.palette[5], 0xFF000000u);
  EXPECT_EQ(s.format.palette[0], 0u);
  EXPECT_EQ(s.format.reserved, nullptr);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
  // The handle is reset and keeps the subtitle as the last one.
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->cur_data.pixels, nullptr);
  EXPECT_EQ(h->cur_format.palette, nullptr);
  EXPECT_EQ(h->pgs_data.rle, nullptr);
  EXPECT_EQ(h->cur_format.color_count, 256u);
  ASSERT_NE(h->last_data.pixels, nullptr);
  EXPECT_EQ(h->last_data.size, 8u);
  EXPECT_EQ(h->last_format.width, 4u);
  ASSERT_NE(h->last_format.palette, nullptr);
  EXPECT_EQ(h->last_format.palette[1], 0xFFFFFFFFu);
  // The blocks handed over are the caller's, not the handle's.
  EXPECT_NE(s.data.pixels, h->last_data.pixels);
  EXPECT_NE(s.format.palette, h->last_format.palette);
}

TEST_F(PgsDisplaySet, SpreadOverCallsWithTheEndBeforeTheLastObjectPiece) {
  Bytes rle = ExampleRle();
  EXPECT_EQ(h.Decode(Presentation(720, 576, 0x80, 1, 5, 6), 111, out.p()), 0);
  EXPECT_EQ(h.Decode(Cat({Window(), Palette({{1, 235, 128, 128, 255}})}), 222, out.p()), 0);
  EXPECT_EQ(h.Decode(ObjectFirst(4, 2, rle, 5), 333, out.p()), 0);
  EXPECT_EQ(h.Decode(End(), 444, out.p()), 0);  // object still pending
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(h.Decode(ObjectContinuation(Bytes(rle.begin() + 5, rle.end())), 555, out.p()), 2);
  EXPECT_EQ(out.sub.data.pts, 111);  // the presentation's time stamp
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(out.sub.format.x, 5u);
}

TEST_F(PgsDisplaySet, ClearingDisplaySetAfterASubtitle) {
  DeliverExample(1000);
  Bytes clear = Cat({Presentation(1280, 720, 0x00, 0), Window(), End()});
  ASSERT_EQ(h.Decode(clear, 2000, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(out.sub.data.size, 0u);
  EXPECT_EQ(out.sub.data.pts, 2000);
  // The last subtitle's format and palette, which now belong to the caller.
  EXPECT_EQ(out.sub.format.x, 10u);
  EXPECT_EQ(out.sub.format.y, 20u);
  EXPECT_EQ(out.sub.format.width, 4u);
  EXPECT_EQ(out.sub.format.height, 2u);
  EXPECT_EQ(out.sub.format.video_width, 720u);
  ASSERT_NE(out.sub.format.palette, nullptr);
  EXPECT_EQ(out.sub.format.palette[1], 0xFFFFFFFFu);
  EXPECT_EQ(out.sub.format.color_count, 256u);
  // It passed through the display set and is the last subtitle again.
  ASSERT_NE(h->last_data.pixels, nullptr);
  EXPECT_EQ(h->last_data.size, 8u);
}

TEST_F(PgsDisplaySet, PaletteUpdateReShowsTheLastBitmap) {
  DeliverExample(1000);
  Bytes update = Cat({Presentation(1920, 1080, 0x00, 1, 50, 60),
                      Palette({{1, 16, 128, 128, 255}, {5, 235, 128, 128, 128}}), End()});
  ASSERT_EQ(h.Decode(update, 3000, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(out.sub.data.size, 8u);
  EXPECT_EQ(out.sub.data.pts, 3000);
  EXPECT_EQ(out.sub.format.x, 50u);
  EXPECT_EQ(out.sub.format.y, 60u);
  EXPECT_EQ(out.sub.format.video_width, 1920u);
  EXPECT_EQ(out.sub.format.video_height, 1080u);
  EXPECT_EQ(out.sub.format.width, 4u);
  EXPECT_EQ(out.sub.format.height, 2u);
  ASSERT_NE(out.sub.format.palette, nullptr);
  EXPECT_EQ(out.sub.format.palette[1], 0xFF000000u);
  EXPECT_EQ(out.sub.format.palette[5], 0x80FFFFFFu);
}

TEST_F(PgsDisplaySet, IncompleteDisplaySetIsReportedAndReset) {
  // No palette segment.
  Bytes packet =
      Cat({Presentation(720, 576, 0x80, 1), Window(), ObjectWhole(4, 2, ExampleRle()), End()});
  EXPECT_EQ(h.Decode(packet, 1, out.p()), 1);
  EXPECT_EQ(rec::CountText(kIncomplete, "PgsSubDecode"), 1) << rec::Dump();
  EXPECT_EQ(rec::Lines()[0].level, 4);
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->picture_flag, 0);
  // It was still saved as the last bitmap (no palette, so no last palette).
  EXPECT_NE(h->last_data.pixels, nullptr);
  EXPECT_EQ(h->last_format.palette, nullptr);
}

TEST_F(PgsDisplaySet, FailedObjectIsNotDelivered) {
  Bytes packet = Cat({Presentation(720, 576, 0x80, 1), Window(), Palette({{1, 16, 128, 128, 1}}),
                      ObjectWhole(0, 2, ExampleRle()), End()});
  EXPECT_EQ(h.Decode(packet, 1, out.p()), 1);
  EXPECT_EQ(rec::CountText(kIncomplete, "PgsSubDecode"), 1) << rec::Dump();
}

TEST_F(PgsDisplaySet, UpdateWithoutALastSubtitleFailsQuietly) {
  Bytes update = Cat({Presentation(720, 576, 0x00, 1), Palette({{1, 16, 128, 128, 255}}), End()});
  EXPECT_EQ(h.Decode(update, 1, out.p()), 1);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(out.sub.format.palette, nullptr);
}

TEST_F(PgsDisplaySet, NullRecordStillRemembersTheSubtitle) {
  EXPECT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1, nullptr), 1);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
  Bytes update =
      Cat({Presentation(720, 576, 0x00, 1, 1, 1), Palette({{2, 235, 128, 128, 255}}), End()});
  ASSERT_EQ(h.Decode(update, 2, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(out.sub.format.palette[2], 0xFFFFFFFFu);
}

TEST_F(PgsDisplaySet, WiderThanTheVideoIsStillDelivered) {
  ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle(), 0, 0, 3, 2), 1, out.p()), 2);
  EXPECT_EQ(rec::CountText("Warning: Bitmap dimensions(4 * 2) larger then video(3 * 2) while "
                           "subtitle decode finished.\n",
                           "PgssubSetData"),
            1)
      << rec::Dump();
  EXPECT_EQ(out.sub.data.size, 8u);
}

TEST_F(PgsDisplaySet, NoObjectsReleasesWhatTheCallerLeftInThePixels) {
  // An incomplete display set without objects: nothing is delivered, but the
  // block the caller left in data.pixels is released and the head zeroed.
  out.sub.data.pixels = static_cast<uint8_t *>(malloc(16));
  out.sub.data.size = 16;
  out.sub.data.reserved = 3;
  out.sub.data.pts = 77;
  EXPECT_EQ(h.Decode(Cat({Presentation(720, 576, 0x80, 0), Window(), End()}), 1, out.p()), 1);
  EXPECT_EQ(out.sub.data.pixels, nullptr);
  EXPECT_EQ(out.sub.data.size, 0u);
  EXPECT_EQ(out.sub.data.reserved, 0u);
  EXPECT_EQ(out.sub.data.pts, 77);
}

TEST_F(PgsDisplaySet, DeliveryOverwritesTheRecordWithoutReleasing) {
  ASSERT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1, out.p()), 2);
  PgsSubData first = out.sub;  // the caller keeps these blocks
  ASSERT_EQ(h.Decode(CompleteDisplaySet(2, 1, {0x01, 0x05}), 2, out.p()), 2);
  EXPECT_NE(out.sub.data.pixels, first.data.pixels);
  EXPECT_EQ(first.data.pixels[0], 1);  // still the caller's, still intact
  free(first.data.pixels);
  free(first.format.palette);
  EXPECT_EQ(out.Pixels(), (Bytes{1, 5}));
}

// A display set whose own object was decoded but which shows the last
// subtitle (no window) must release the bitmap it decoded.
TEST_F(PgsDisplaySet, ReShowReleasesTheBitmapThisDisplaySetDecoded) {
  DeliverExample(1000);
  Bytes packet = Cat({Presentation(720, 576, 0x00, 1, 2, 3), Palette({{9, 235, 128, 128, 255}}),
                      ObjectWhole(2, 1, {0x09, 0x09}), End()});
  ASSERT_EQ(h.Decode(packet, 2000, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(out.sub.format.width, 4u);
}

// The reset keeps the finished bitmap and palette as the last subtitle by
// moving the blocks: no copy is made, so no bounds-checked call can fail there.
TEST_F(PgsDisplaySet, ResetMovesTheBitmapAndPaletteWithoutACopy) {
  ASSERT_EQ(h.Decode(Cat({Presentation(720, 576, 0x80, 1), Window(),
                          Palette({{1, 235, 128, 128, 255}}), ObjectWhole(4, 2, ExampleRle())}),
                     1, out.p()),
            0);
  const uint8_t *bitmap = h->cur_data.pixels;
  const uint32_t *palette = h->cur_format.palette;
  ASSERT_NE(bitmap, nullptr);
  const int copiesBefore = rec::CallCount("memcpy_s");
  ASSERT_EQ(h.Decode(End(), 1, out.p()), 2);
  // Two copies out to the caller (pixels and palette), none for the reset.
  EXPECT_EQ(rec::CallCount("memcpy_s") - copiesBefore, 2);
  EXPECT_EQ(h->last_data.pixels, bitmap);
  EXPECT_EQ(h->last_format.palette, palette);
  EXPECT_EQ(h->last_data.size, 8u);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
  EXPECT_EQ(h->state, 1);
}

TEST_F(PgsDisplaySet, ResetWithFailedFillsLeavesNoDanglingBuffer) {
  ASSERT_EQ(h.Decode(ObjectFirst(4, 2, ExampleRle(), 3)), 0);
  ASSERT_NE(h->pgs_data.rle, nullptr);
  rec::FailCallAt("memset_s", 1);
  rec::FailCallAt("memset_s", 2);
  subdec::pgs::PgssubReset(h.h);
  EXPECT_EQ(h->pgs_data.rle, nullptr);
  EXPECT_EQ(h->cur_data.pixels, nullptr);
  EXPECT_EQ(h->cur_format.palette, nullptr);
  EXPECT_GE(
      rec::CountText("[PgssubReset:" + std::to_string(rec::Lines()[0].line) + "] memset_s failed\n",
                     "PgssubReset"),
      1)
      << rec::Dump();
  EXPECT_EQ(h->state, 1);
}

}  // namespace
