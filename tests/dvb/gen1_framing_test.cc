// SPDX-License-Identifier: BSD-2-Clause
// Framing, the decode's failure paths and the default callback.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// Runs SubtParseSyncByte alone on a hand-built context, so a test can look at the segment slots it
// fills; tests that need the whole decode call Decode instead. SetUp clears the recorded log
// because the checks compare exact line counts.
class DvbFraming : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  // The slots a payload fills, without decoding it.
  subdec::dvb::SubtParseCtx *Frame(const Bytes &payload) {
    // Callers pass temporaries such as p.Done(), so the member copy keeps the bytes alive after
    // Frame returns. The next Frame call replaces them, and data pointers read from earlier slots
    // must not be used after that.
    bytes_ = payload;  // the slots point into it
    const Bytes &b = bytes_;
    memset(&ctx_, 0, sizeof ctx_);
    // The memset has wiped the links, so the chain is rebuilt on each call: slot 0 leads to slot 1
    // and so on, and slot 49 ends it with null.
    for (uint32_t i = 0; i < subdec::dvb::SUBT_SEGMENT_NUM_MAX; ++i)
      ctx_.astSegment[i].pstNext = i + 1 < 50 ? &ctx_.astSegment[i + 1] : nullptr;
    subdec::dvb::SubtParseSyncByte(&ctx_, b.data(), static_cast<uint32_t>(b.size()));
    return &ctx_;
  }
  subdec::dvb::SubtParseCtx ctx_;
  Bytes bytes_;
};

// With no usable slot the decode already stops at its first step, the search for a display
// definition. The counts are exact, so the log must hold a single decode when this is called.
void ExpectNoSegmentFailure() {
  EXPECT_EQ(rec::CountText("no segment...", "SubtParseFindAndParseDisplayDefinition"), 1)
      << rec::Dump();
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseSegment....\n", "DvbsubtDecode"), 1);
  EXPECT_EQ(rec::CountText("dvb subtitle dvbcode OK, data preparing!"), 0);
}

// The three cases are no bytes at all, an end marker in front of a sync byte, and a first byte
// that is neither.
TEST_F(DvbFraming, PayloadsWithoutSegments) {
  const Bytes cases[] = {{}, {0xFF, 0x0F, 0x10}, {0x20, 0x00, 0x0F, 0x10}};
  for (const Bytes &b : cases) {
    rec::Reset();
    Decoded d;
    Decode(b, &d);
    EXPECT_EQ(d.result, -1);
    ExpectNoSegmentFailure();
  }
  // The loop resets the log each time round, so this sees the last case alone.
  EXPECT_EQ(rec::CountText("0x20 is not sync_byte", "SubtParseSyncByte"), 1);
}

// The size of 1000 must not be believed when the pointer is null: the run has to end like an empty
// payload.
TEST_F(DvbFraming, NullPayloadIsEmpty) {
  DvbsubtOutput out;
  memset(&out, 0, sizeof out);
  EXPECT_EQ(DvbsubtDecode(nullptr, 1000, &out), -1);
  ExpectNoSegmentFailure();
}

TEST_F(DvbFraming, LastSegmentMustNotReachTheEnd) {
  Payload p;
  // The page takes 6 + 2 = 8 bytes and the end segment 6 more, 14 in all. The page stops at 8 and
  // is kept; the end segment stops exactly at 14, with no byte after it, and is thrown away.
  p.Page(1, 0, {}).Seg(0x80, {});
  subdec::dvb::SubtParseCtx *ctx = Frame(p.NoEnd());
  EXPECT_EQ(ctx->astSegment[0].u16Len, 2);
  // An accepted empty segment would show length 0 too, so the log line below is what proves the
  // rejection.
  EXPECT_EQ(ctx->astSegment[1].u16Len, 0);
  EXPECT_EQ(rec::CountText("Subtitle segment is wrong, throw it!!!", "SubtParseSyncByte"), 1);

  rec::Reset();
  Frame({0x0F, 0x10, 0x00, 0x01, 0x00});  // header cut short
  EXPECT_EQ(rec::CountText("Subtitle segment is wrong, throw it!!!", "SubtParseSyncByte"), 1);
  EXPECT_EQ(ctx_.astSegment[0].u16Len, 0);
  rec::Reset();
  Frame({0x0F});
  EXPECT_EQ(rec::CountText("Subtitle segment is wrong, throw it!!!", "SubtParseSyncByte"), 1);
  rec::Reset();
  Frame({0x0F, 0x10, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0xFF});  // length beyond the payload
  EXPECT_EQ(rec::CountText("Subtitle segment is wrong, throw it!!!", "SubtParseSyncByte"), 1);
  EXPECT_EQ(ctx_.astSegment[0].u16Len, 0);
}

TEST_F(DvbFraming, InvalidTypeIsSkippedAndItsSlotReused) {
  RegionSpec r;
  r.id = 3;
  r.width = 4;
  r.height = 2;
  r.objects = {{1, 0, 0, 0}};
  Payload p;
  p.Page(1, 0, {{3, 0, 0}}).Seg(0x16, {1, 2, 3}).Region(r);
  subdec::dvb::SubtParseCtx *ctx = Frame(p.Done());
  EXPECT_EQ(rec::CountText("invalid segment", "SubtParseSyncByte"), 1);
  // The region lands in slot 1, directly after the page, since the rejected type 0x16 uses up no
  // slot.
  EXPECT_EQ(ctx->astSegment[1].u8Type, 0x11);
  EXPECT_EQ(ctx->astSegment[2].pu8Data, nullptr);
  EXPECT_EQ(rec::CountText("valid segment", "SubtParseSyncByte"), 2);
}

TEST_F(DvbFraming, FiftySlotsAtMost) {
  Payload p;
  for (int i = 0; i < 60; ++i) p.Seg(0x15, {static_cast<uint8_t>(i)});
  subdec::dvb::SubtParseCtx *ctx = Frame(p.Done());
  EXPECT_EQ(rec::CountText("valid segment"), 50);
  // Each segment carries its own number, so 49 in the last slot shows that the first fifty were
  // kept and the later ten dropped. The total of 50 log lines shows that they were dropped
  // silently.
  EXPECT_EQ(ctx->astSegment[49].pu8Data[0], 49);
  EXPECT_EQ(rec::Lines().size(), 50u);
}

TEST_F(DvbFraming, ZeroLengthSegmentIsNeverFound) {
  Payload p;
  p.Seg(0x80, {}).Seg(0x10, {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("no segment...", "SubtParseFindAndParseDisplayDefinition"), 1);

  rec::Reset();
  // One data byte makes the 0x80 segment visible, so the decode gets past the display definition
  // step. The page is still empty and is not found, which moves the failure to the page check.
  Payload q;
  q.Seg(0x80, {1}).Seg(0x10, {});
  Decoded e;
  Decode(q.Done(), &e);
  EXPECT_EQ(e.result, -1);
  EXPECT_EQ(rec::CountText("not page segment in pes data...", "SubtParseParseSegment"), 1);
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseSegment....\n", "DvbsubtDecode"), 1);
  for (const rec::LogLine &l : rec::Lines()) EXPECT_FALSE(l.dbg) << l.name;  // no closing dbg
}

TEST_F(DvbFraming, ContextAllocationFails) {
  rec::FailAllocAt(1);
  Payload p;
  p.Page(1, 0, {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::Lines().size(), 0u) << rec::Dump();
}

TEST_F(DvbFraming, RegionBufferAllocationFails) {
  rec::FailAllocAt(2);
  // This payload has no display definition, yet the buffer is still allocated in that step. The
  // failure is therefore logged by SubtParseFindAndParseDisplayDefinition itself.
  Payload p;
  p.Page(1, 0, {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("not enough memory...", "RegionBufferReAlloc"), 1);
  EXPECT_EQ(rec::CountText("failed to _RegionBuffer_ReAlloc...",
                           "SubtParseFindAndParseDisplayDefinition"),
            1);
  EXPECT_EQ(rec::CountText("", "SubtParseParseSegment"), 1);
}

// Calls DvbsubtCallback directly with a hand-filled record. The output starts as 0xAB bytes, so a
// field or palette byte the callback leaves alone can be recognised.
class DvbCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::Reset();
    memset(&out_, 0xAB, sizeof out_);
    memset(&info_, 0, sizeof info_);
    for (int i = 0; i < 1024; ++i) palette_[i] = static_cast<uint8_t>(i);
    info_.u16X = 1;
    info_.u16Y = 2;
    info_.u16Width = 3;
    info_.u16Height = 4;
    info_.u16DisplayWidth = 720;
    info_.u16DisplayHeight = 576;
    info_.u32Duration = 5000;
    info_.u8BitDepth = 8;
    info_.pu8Palette = palette_;
    info_.pu8Data = bitmap_;
  }
  // A plain record and not a Decoded, whose destructor would call free on bitmap_, an array inside
  // this fixture.
  DvbsubtOutput out_;
  SubtDisplayInfo info_;
  uint8_t palette_[1024];
  uint8_t bitmap_[12] = {};
};

TEST_F(DvbCallback, CopiesFieldsAndPalette) {
  info_.u16PaletteItem = 64;
  ASSERT_EQ(DvbsubtCallback(&out_, &info_), 0);
  EXPECT_EQ(out_.u32X, 1u);
  EXPECT_EQ(out_.u32Y, 2u);
  EXPECT_EQ(out_.u32Width, 3u);
  EXPECT_EQ(out_.u32Height, 4u);
  EXPECT_EQ(out_.u32DisplayWidth, 720u);
  EXPECT_EQ(out_.u32DisplayHeight, 576u);
  EXPECT_EQ(out_.u32Duration, 5000u);
  EXPECT_EQ(out_.u32BitDepth, 8u);
  EXPECT_EQ(memcmp(out_.au8Palette, palette_, 64), 0);
  // palette_[64] is 64 (0x40), so copying one byte too many would change the 0xAB here.
  EXPECT_EQ(out_.au8Palette[64], 0xAB);  // past the palette: untouched
  // The same address comes back: the bitmap is handed over, not copied.
  EXPECT_EQ(out_.pu8Data, bitmap_);
  bool trace = false;
  for (const rec::LogLine &l : rec::Lines())
    trace |= l.name == "DvbsubtCallback" && l.level == 4 &&
             l.text.find("(1,2), 3x4 :5000  palette:8 64") != std::string::npos;
  EXPECT_TRUE(trace) << rec::Dump();

  info_.u16PaletteItem = 1024;
  ASSERT_EQ(DvbsubtCallback(&out_, &info_), 0);
  EXPECT_EQ(memcmp(out_.au8Palette, palette_, 1024), 0);
}

TEST_F(DvbCallback, RefusesBadPaletteSizesAndNulls) {
  // The sizes just outside the accepted range; the test above takes 1024.
  for (const uint16_t items : {uint16_t{0}, uint16_t{1025}}) {
    rec::Reset();
    memset(&out_, 0xAB, sizeof out_);
    info_.u16PaletteItem = items;
    EXPECT_EQ(DvbsubtCallback(&out_, &info_), -1);
    EXPECT_EQ(rec::CountText("PaletteItem valid", "DvbsubtCallback"), 1);
    EXPECT_EQ(out_.u32Width, 3u);         // written before the check
    EXPECT_EQ(out_.au8Palette[0], 0xAB);  // not touched
    EXPECT_NE(out_.pu8Data, bitmap_);
  }
  // A size between the two refused ones, so that the -1 results below come from the null
  // arguments.
  info_.u16PaletteItem = 16;
  EXPECT_EQ(DvbsubtCallback(nullptr, &info_), -1);
  EXPECT_EQ(DvbsubtCallback(&out_, nullptr), -1);
}

// Decoding with no output record: the callback fails, the bitmap is released
// by the decoder (ASan would report a leak) and the call still succeeds.
TEST_F(DvbCallback, NullArgumentDecodesAndReleases) {
  RegionSpec r;
  r.id = 1;
  r.width = 4;
  r.height = 2;
  r.depthCode = 2;
  r.objects = {{1, 0, 0, 0}};
  Payload p;
  // Four pixels on each field line fill the 4 x 2 region, so the decode has a bitmap to offer and
  // reaches the callback.
  p.Page(1, 0, {{1, 0, 0}}).Region(r).Object(1, Line4(1, 4), Line4(1, 4));
  const Bytes b = p.Done();
  // A result of 0 therefore does not prove that a bitmap was delivered; the failed callback shows
  // up in the log alone.
  EXPECT_EQ(DvbsubtDecode(b.data(), static_cast<uint32_t>(b.size()), nullptr), 0);
  EXPECT_EQ(rec::CountText("failed to callback function", "SubtParseDisplayEndLayout"), 1);
}

}  // namespace
