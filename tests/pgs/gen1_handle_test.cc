// SPDX-License-Identifier: BSD-2-Clause
// Handle life and the segment loop: creation, refused calls, dispatch,
// lengths that lie, unknown types and what follows an end segment.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;

const char kParamError[] = "---PgsSubDecode: parameter error! Please use correct parameter!---\n";
const char kIncomplete[] =
    "Error: There have error in this subtitle, it has lose or error in some segment!\n";

TEST(PgsCreate, FreshHandleIsReadyAndEmpty) {
  rec::Reset();
  Handle h;
  ASSERT_NE(h.h, nullptr);
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->cur_format.bits_per_pixel, 8u);
  EXPECT_EQ(h->cur_format.bits_per_color, 32u);
  EXPECT_EQ(h->cur_format.color_count, 256u);
  EXPECT_EQ(h->palette_flag | h->picture_flag | h->presentation_flag | h->window_flag |
                h->display_flag | h->new_data_flag | h->last_data_flag,
            0);
  EXPECT_EQ(h->pgs_data.rle, nullptr);
  EXPECT_EQ(h->cur_data.pixels, nullptr);
  EXPECT_EQ(h->cur_format.palette, nullptr);
  EXPECT_EQ(h->last_data.pixels, nullptr);
  EXPECT_EQ(h->last_format.palette, nullptr);
  EXPECT_EQ(h->decoding_count.load(), 0);
  EXPECT_EQ(h->delete_flag.load(), 0);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST(PgsCreate, NullArgumentIsRefused) {
  rec::Reset();
  EXPECT_EQ(PgsSubDecCreate(nullptr), 1);
  ASSERT_EQ(rec::Lines().size(), 1u);
  rec::LogLine l = rec::Lines()[0];
  EXPECT_TRUE(l.dbg);
  EXPECT_EQ(l.level, 2);
  EXPECT_EQ(l.name, "PgsSubDecCreate");
  EXPECT_EQ(l.text, "invalid handle");
  EXPECT_EQ(l.code, 1);
}

// A failed zero fill is logged; the handle must still start clean, since
// its pointers are later released.
TEST(PgsCreate, FailedZeroFillStillGivesACleanHandle) {
  rec::Reset();
  rec::FailCallAt("memset_s", 1);
  Handle h;
  ASSERT_NE(h.h, nullptr);
  EXPECT_EQ(rec::Lines().size(), 1u);
  EXPECT_EQ(rec::Lines()[0].name, "PgssubInit");
  EXPECT_EQ(rec::Lines()[0].level, 3);
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->pgs_data.rle, nullptr);
  EXPECT_EQ(h->cur_data.pixels, nullptr);
  EXPECT_EQ(h->last_format.palette, nullptr);
  EXPECT_EQ(h->cur_format.color_count, 256u);
  Out out;
  EXPECT_EQ(h.Decode(CompleteDisplaySet(4, 2, ExampleRle()), 1, out.p()), 2);
}

TEST(PgsDelete, NullAndIdleHandles) {
  rec::Reset();
  EXPECT_EQ(PgsSubDecDelete(nullptr), 1);
  PGSDecode_Handle *h = nullptr;
  ASSERT_EQ(PgsSubDecCreate(&h), 0);
  // A handle holding all five blocks: pending object, palette, both bitmaps.
  Bytes set = CompleteDisplaySet(4, 2, ExampleRle());
  ASSERT_EQ(PgsSubDecode(h, set.data(), static_cast<uint32_t>(set.size()), 0, nullptr), 1);
  Bytes pending = Cat({Palette({{1, 235, 128, 128, 255}}), ObjectWhole(4, 2, ExampleRle()),
                       ObjectFirst(8, 8, Bytes(40, 1), 10)});
  ASSERT_EQ(PgsSubDecode(h, pending.data(), static_cast<uint32_t>(pending.size()), 0, nullptr), 0);
  ASSERT_NE(h->pgs_data.rle, nullptr);
  ASSERT_NE(h->last_data.pixels, nullptr);
  ASSERT_NE(h->last_format.palette, nullptr);
  ASSERT_NE(h->cur_data.pixels, nullptr);
  ASSERT_NE(h->cur_format.palette, nullptr);
  EXPECT_EQ(PgsSubDecDelete(h), 0);
  EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
}

TEST(PgsDecode, RefusedCallsChangeNothing) {
  rec::Reset();
  EXPECT_EQ(PgsSubDecode(nullptr, ExampleRle().data(), 11, 0, nullptr), 1);
  ASSERT_EQ(rec::Lines().size(), 1u);
  EXPECT_TRUE(rec::Lines()[0].dbg);
  EXPECT_EQ(rec::Lines()[0].name, "PgsSubDecode");
  EXPECT_EQ(rec::Lines()[0].text, "invalid handle");
  EXPECT_EQ(rec::Lines()[0].code, 1);

  Handle h;
  rec::Reset();
  const uint8_t end[3] = {0x80, 0, 0};
  EXPECT_EQ(PgsSubDecode(h.h, nullptr, 3, 5, nullptr), 1);
  for (uint32_t len = 0; len <= 2; ++len) {
    EXPECT_EQ(PgsSubDecode(h.h, end, len, 5, nullptr), 1) << len;
  }
  EXPECT_EQ(rec::CountText(kParamError, "CheckParaValid"), 4);
  EXPECT_EQ(rec::Lines().size(), 4u);
  EXPECT_EQ(rec::Lines()[0].level, 4);
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->display_flag, 0);
  EXPECT_EQ(h->pts, 0);
  EXPECT_EQ(h->decoding_count.load(), 0);
}

TEST(PgsSegmentLoop, LoneEndSegmentFinishesAnEmptyDisplaySet) {
  rec::Reset();
  Handle h;
  EXPECT_EQ(h.Decode({0x80, 0x00, 0x00}, 7), 1);
  EXPECT_EQ(rec::CountText(kIncomplete, "PgsSubDecode"), 1) << rec::Dump();
  EXPECT_EQ(h->state, 1);  // reset in the same call
  EXPECT_EQ(h->display_flag, 0);
  EXPECT_EQ(h->pts, 7);
}

TEST(PgsSegmentLoop, OverlongSegmentEndsTheLoop) {
  rec::Reset();
  Handle h;
  // The window is handled; the presentation says 200 bytes but 5 follow; the
  // end segment after it is never seen.
  Bytes packet = Cat({Window(), SegmentDeclaring(0x16, 200, {1, 2, 3, 4, 5}), End()});
  EXPECT_EQ(h.Decode(packet), 0);
  EXPECT_EQ(h->window_flag, 1);
  EXPECT_EQ(h->presentation_flag, 0);
  EXPECT_EQ(h->display_flag, 0);
  // First segment already too long: nothing ran, result 0, state untouched.
  Handle fresh;
  EXPECT_EQ(fresh.Decode(SegmentDeclaring(0x14, 10, {0, 0, 1})), 0);
  EXPECT_EQ(fresh->state, 1);
  EXPECT_EQ(fresh->palette_flag, 0);
  // The result is that of the last handler that ran, here a failure.
  Handle failing;
  Bytes bad = Cat({Segment(0x15, {0, 1, 0, 0x80}), SegmentDeclaring(0x17, 9, {0})});
  EXPECT_EQ(failing.Decode(bad), 1);
  EXPECT_EQ(failing->picture_flag, -1);
  EXPECT_EQ(failing->window_flag, 0);
  EXPECT_TRUE(rec::CountText("Error:parse picture fail!\n", "PgssubParsePictureSegment") >= 1);
}

TEST(PgsSegmentLoop, TrailingOneOrTwoBytesAreIgnored) {
  for (const Bytes &tail : {Bytes{0x17}, Bytes{0x17, 0x00}}) {
    rec::Reset();
    Handle h;
    EXPECT_EQ(h.Decode(Cat({Window(), tail})), 0);
    EXPECT_EQ(h->window_flag, 1);
    EXPECT_TRUE(rec::Lines().empty()) << rec::Dump();
  }
}

TEST(PgsSegmentLoop, UnknownTypesAreLoggedAndSkipped) {
  for (const uint8_t type :
       {uint8_t{0x13}, uint8_t{0x18}, uint8_t{0x00}, uint8_t{0x81}, uint8_t{0xFF}}) {
    rec::Reset();
    Handle h;
    EXPECT_EQ(h.Decode(Segment(type, {1, 2, 3, 4})), 1) << int(type);
    EXPECT_EQ(h->state, 2);
    EXPECT_EQ(
        h->palette_flag | h->picture_flag | h->presentation_flag | h->window_flag | h->display_flag,
        0);
    char text[64];
    snprintf(text, sizeof text, "Unknown subtitle segment type 0x%x, length %d", type, 4);
    EXPECT_EQ(rec::CountText(text, "PgssubParseSegment"), 1) << rec::Dump();
    EXPECT_EQ(rec::Lines()[0].level, 4);
  }
  // A later good segment of the same packet replaces the result; the unknown
  // one is skipped by its length, so the window after it is seen.
  Handle h;
  EXPECT_EQ(h.Decode(Cat({Segment(0x42, {0x17, 0, 0}), Window()})), 0);
  EXPECT_EQ(h->window_flag, 1);
}

TEST(PgsSegmentLoop, EndSegmentWithOverlongLengthIsStillHandled) {
  rec::Reset();
  Handle h;
  Out out;
  Bytes set = CompleteDisplaySet(4, 2, ExampleRle());
  set.resize(set.size() - 3);
  Bytes packet = Cat({set, SegmentDeclaring(0x80, 500, {}), Window()});  // window not reached
  EXPECT_EQ(h.Decode(packet, 3, out.p()), 2);
  EXPECT_EQ(out.Pixels(), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
}

TEST(PgsSegmentLoop, SegmentsAfterTheEndBelongToTheSameDisplaySet) {
  rec::Reset();
  Handle h;
  Out out;
  // End first, then the rest: the display set is complete at the call's end.
  Bytes packet = Cat({End(), Presentation(720, 576, 0x80, 1, 1, 2), Window(),
                      Palette({{1, 235, 128, 128, 255}}), ObjectWhole(4, 2, ExampleRle())});
  EXPECT_EQ(h.Decode(packet, 9, out.p()), 2) << rec::Dump();
  EXPECT_EQ(out.sub.format.x, 1u);
  EXPECT_EQ(out.sub.data.pts, 9);
}

}  // namespace
