// SPDX-License-Identifier: BSD-2-Clause
// Object segments and the composition of the page into one bitmap.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// These tests build DVB subtitle payloads segment by segment, decode them, and compare the return
// value, the delivered pixels and the recorded log with what is expected. The first group covers
// how one object is parsed and drawn into its region; the second covers how regions are joined
// into a single bitmap, and what is reported when that fails. The log is shared state that keeps
// growing, so it is cleared before each test, and again between two decodes in the same test, or
// counts of exactly one would not hold.
class DvbObject : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

RegionSpec Region4(uint8_t id, uint16_t w, uint16_t h, std::vector<ObjectEntry> objects) {
  RegionSpec r;
  r.id = id;
  r.width = w;
  r.height = h;
  // In the DVB subtitle standard, depth code 2 means 4 bits per pixel.
  r.depthCode = 2;
  r.objects = std::move(objects);
  return r;
}

// An object failure must surface at each level: the object step, the segment search, the segment
// parse and the decode entry are all expected in the log, and the result is -1. The final zero
// count shows that no page was handed over.
void ExpectObjectFailure(const Bytes &payload) {
  Decoded d;
  Decode(payload, &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseObjectSegment...",
                           "SubtParseFindAndParseClutObject"),
            1)
      << rec::Dump();
  EXPECT_EQ(rec::CountText("", "SubtParseFindAndParseSegment"), 1);
  EXPECT_EQ(rec::CountText("", "SubtParseParseSegment"), 1);
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseSegment....\n", "DvbsubtDecode"), 1);
  EXPECT_EQ(rec::CountText("dvb subtitle dvbcode OK, data preparing!"), 0);
}

TEST_F(DvbObject, SegmentTooSmall) {
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 0, 0, 0}}));
  // The fixed part of a pixel-coded object is seven bytes: a 2-byte id, one byte of flags and two
  // 16-bit field lengths. This body stops at six, so the second length is incomplete.
  p.Seg(0x13, {0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
  ExpectObjectFailure(p.Done());
  EXPECT_EQ(
      rec::CountText("ERROR! Segment is too small!", "SubCheckValidBeforeParseDecodingPixels"), 1);
  EXPECT_EQ(
      rec::CountText("SubCheckValidBeforeParseDecodingPixels failed ", "SubtParseDecodingPixels"),
      1);

  // Field lengths that claim more than the segment holds.
  rec::Reset();
  Payload q;
  q.Page(1, 0, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 0, 0, 0}}));
  // The top field length reads 0x0010, or 16 bytes, but only three bytes follow the seven-byte
  // header.
  q.Seg(0x13, {0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x11, 0x10, 0x00});
  ExpectObjectFailure(q.Done());
}

TEST_F(DvbObject, CodingMethodTwoFails) {
  for (const uint8_t method : {uint8_t{2}, uint8_t{3}}) {
    rec::Reset();
    Payload p;
    p.Page(1, 0, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 0, 0, 0}}));
    // The coding method sits in bits 2 and 3 of the third byte, so methods 2 and 3 give 0x08 and
    // 0x0C. The body is long enough for the seven-byte header, which leaves the method as the
    // reason for the failure.
    p.Seg(0x13, {0x00, 0x01, static_cast<uint8_t>(method << 2), 0, 0, 0, 0, 0});
    ExpectObjectFailure(p.Done());
  }
}

TEST_F(DvbObject, BottomFieldRepeatsTheTop) {
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(Region4(1, 4, 4, {{1, 0, 0, 0}}));
  // Line4 takes a colour and a run length. The second coded line covers only two pixels, so
  // columns 2 and 3 keep the background value 0.
  Bytes top = Line4(3, 4);
  const Bytes second = Line4(6, 2);
  top.insert(top.end(), second.begin(), second.end());
  p.Object(1, top, {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  const uint8_t want[4][4] = {{3, 3, 3, 3}, {3, 3, 3, 3}, {6, 6, 0, 0}, {6, 6, 0, 0}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, y), want[y][x]) << x << "," << y;
}

TEST_F(DvbObject, TwoFieldsInterleaveFromAnOddStart) {
  Payload p;
  // y 1 is rounded up to line 2 for the top field; the bottom starts at 3.
  p.Page(1, 0, {{1, 0, 0}}).Region(Region4(1, 4, 6, {{1, 0, 1, 1}}));
  p.Object(1, Line4(1, 3), Line4(2, 3));
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.Pixel(0, 1), 0);
  EXPECT_EQ(d.Pixel(0, 2), 1);  // x cropped to 0
  EXPECT_EQ(d.Pixel(0, 3), 2);
  // Page state 0 crops the region to the x of its first object: region x 0 plus object x 1 gives
  // 1.
  EXPECT_EQ(d.out.u32X, 1u);
}

TEST_F(DvbObject, ObjectsOutOfOrderAreNotFound) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 0, 0, 0}, {2, 0, 2, 0}}));
  // The segments arrive in the opposite order to the region's object list. A missing object is not
  // an error: the decode still returns 0, and column 2, where object 2 would start, keeps the
  // background.
  p.Object(2, Line4(2, 2), {}).Object(1, Line4(1, 2), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.Pixel(0, 0), 1);
  EXPECT_EQ(d.Pixel(2, 0), 0);  // object 2 came first: not found after object 1
}

TEST_F(DvbObject, ObjectFarOutsideItsRegion) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}, {2, 0, 2}})
      .Region(Region4(1, 4, 2, {{1, 0, 4000, 4000}}))
      .Region(Region4(2, 4, 2, {{2, 0, 0, 0}}));
  Bytes big;
  for (int i = 0; i < 40; ++i) {
    const Bytes l = Line4(7, 300);
    big.insert(big.end(), l.begin(), l.end());
  }
  // Both fields carry 40 lines of 300 pixels, all of them outside the 4 x 2 region. Show region
  // headers share a buffer with the pixels, so a stray write could damage the header of region 2,
  // which is why that region is checked afterwards.
  p.Object(1, big, big).Object(2, Line4(1, 4), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  ASSERT_EQ(d.out.u32Height, 4u);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, y), 0);
  EXPECT_EQ(d.Pixel(0, 2), 1);  // the next region's header survived
}

TEST_F(DvbObject, CharacterCodesAreStoredAsPixels) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 1, 0, 0, 5, 6}}));
  // The flags byte 0x04 selects coding method 1, and the next byte counts 16-bit codes. Two codes
  // are four bytes, and each byte becomes one pixel; the 5 and 6 in the object entry do not appear
  // in the output.
  p.Seg(0x13, {0x00, 0x01, 0x04, 2, 0x00, 0x41, 0x00, 0x42});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  const uint8_t want[4] = {0x00, 0x41, 0x00, 0x42};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, 0), want[x]);

  // Codes the segment does not hold are not read.
  rec::Reset();
  Payload q;
  q.Page(1, 1, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 1, 0, 0, 5, 6}}));
  // The count claims 200 codes, or 400 bytes, but only one code is present. The decode must still
  // succeed and keep that code, whose low byte 0x41 lands in column 1.
  q.Seg(0x13, {0x00, 0x01, 0x04, 200, 0x00, 0x41});
  Decoded e;
  Decode(q.Done(), &e);
  ASSERT_EQ(e.result, 0);
  EXPECT_EQ(e.Pixel(1, 0), 0x41);
}

TEST_F(DvbObject, CharacterBufferFull) {
  Payload p;
  std::vector<ObjectEntry> objs;
  for (uint16_t i = 0; i < 50; ++i) objs.push_back({1, 1, 0, 0});
  // At one byte per pixel, 1920 x 319 takes 612,480 of the 614,400 bytes in the region buffer. At
  // most 1,920 remain, far less than the 25,500 that 50 runs of 510 code bytes come to.
  p.Page(1, 1, {{1, 0, 0}}).Region(Region4(1, 1920, 319, objs));
  Bytes codes = {0x00, 0x01, 0x04, 255};
  codes.resize(4 + 510, 0x20);
  for (int i = 0; i < 50; ++i) p.Seg(0x13, codes);  // every object finds the first one
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  // Either message is accepted, since the space may run out while storing characters or when
  // moving on to the next region. The sum must be exactly one, so neither or both would fail.
  EXPECT_EQ(rec::CountText("character object buffer is full!!!", "SubtParseDecodingCharacter") +
                rec::CountText("failed to SUBT_Parse_SetNextRegionAddr..."),
            1)
      << rec::Dump();
}

class DvbDisplay : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(DvbDisplay, TwoRegionsStackIntoOneBitmap) {
  Payload p;
  p.Page(1, 1, {{1, 50, 400}, {2, 50, 460}})
      .Region(Region4(1, 600, 40, {{1, 0, 0, 0}}))
      .Region(Region4(2, 500, 40, {{2, 0, 0, 0}}));
  p.Object(1, Line4(1, 600), {}).Object(2, Line4(2, 500), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  EXPECT_EQ(d.out.u32X, 50u);
  EXPECT_EQ(d.out.u32Y, 400u);
  ASSERT_EQ(d.out.u32Width, 600u);
  ASSERT_EQ(d.out.u32Height, 100u);
  EXPECT_EQ(d.Pixel(599, 0), 1);
  EXPECT_EQ(d.Pixel(599, 1), 1);  // bottom field repeated
  EXPECT_EQ(d.Pixel(599, 2), 0);
  for (uint32_t y = 40; y < 60; ++y) EXPECT_EQ(d.Pixel(300, y), 0);
  EXPECT_EQ(d.Pixel(499, 60), 2);
  EXPECT_EQ(d.Pixel(500, 60), 0);  // 100 zero bytes at the end of each line
  EXPECT_EQ(d.Pixel(599, 99), 0);
  EXPECT_EQ(rec::CountText("data size = 60000, show buffer len = 0 "), 1) << rec::Dump();
}

// u32DataLen through a callback of our own.
TEST_F(DvbDisplay, DataLengthOfTheLayout) {
  subdec::dvb::SubtParseCtx *ctx =
      static_cast<subdec::dvb::SubtParseCtx *>(calloc(1, sizeof(subdec::dvb::SubtParseCtx)));
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses ctx in gtest's macro
  ASSERT_NE(ctx, nullptr);
  // The context is built by hand here, and calloc leaves every link null, so the 50 segment slots
  // have to be chained before parsing. The last one ends the list.
  for (uint32_t i = 0; i < 50; ++i)
    ctx->astSegment[i].pstNext = i + 1 < 50 ? &ctx->astSegment[i + 1] : nullptr;
  Payload p;
  p.Page(1, 1, {{1, 50, 400}, {2, 50, 460}})
      .Region(Region4(1, 600, 40, {{1, 0, 0, 0}}))
      .Region(Region4(2, 500, 40, {{2, 0, 0, 0}}));
  p.Object(1, Line4(1, 600), {}).Object(2, Line4(2, 500), {});
  const Bytes b = p.Done();
  struct Seen {
    uint32_t len = 0;
    uint16_t w = 0, h = 0;
    uint8_t *bitmap = nullptr;
    static int32_t Cb(void *arg, SubtDisplayInfo *info) {
      Seen *s = static_cast<Seen *>(arg);
      // Only the pointer is kept, not a copy; the test owns the bitmap from here and frees it at
      // the end.
      s->bitmap = info->pu8Data;
      s->len = info->u32DataLen;
      s->w = info->u16Width;
      s->h = info->u16Height;
      return 0;
    }
  } seen;
  subdec::dvb::SubtParseSyncByte(ctx, b.data(), static_cast<uint32_t>(b.size()));
  // The callback must be set before SubtParseParseSegment, because the page is delivered during
  // that call.
  ctx->pfnCallback = &Seen::Cb;
  ctx->pCallbackArg = &seen;
  EXPECT_EQ(subdec::dvb::SubtParseParseSegment(ctx), 0);
  EXPECT_EQ(seen.len, 60000u);
  EXPECT_EQ(seen.w, 600u);
  EXPECT_EQ(seen.h, 100u);
  EXPECT_EQ(ctx->pu8ShowBuffer, nullptr);  // handed over
  EXPECT_NE(seen.bitmap, nullptr);
  // The context no longer points to the bitmap, so it is released separately. The region buffer is
  // reached through the context and has to go first.
  free(seen.bitmap);
  free(ctx->pu8RegionBuffer);
  free(ctx);
}

// One composition that must be refused. Both regions share the width and height; text and step are
// the expected message and the function that logs it.
struct CompositionFailure {
  const char *name;
  std::vector<PageEntry> page;
  uint16_t width;
  uint16_t height;
  const char *text;
  const char *step;
};

// Printed by name: gtest's fallback dumps the raw bytes, padding included,
// which valgrind reports as uninitialised reads.
void PrintTo(const CompositionFailure &c, std::ostream *os) { *os << c.name; }

class DvbCompositionFailure : public ::testing::TestWithParam<CompositionFailure> {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_P(DvbCompositionFailure, NoCallbackAndResultZero) {
  const CompositionFailure &c = GetParam();
  Payload p;
  p.Page(1, 1, c.page)
      .Region(Region4(1, c.width, c.height, {{1, 0, 0, 0}}))
      .Region(Region4(2, c.width, c.height, {{2, 0, 0, 0}}));
  p.Object(1, Line4(1, 2), {}).Object(2, Line4(2, 2), {});
  Decoded d;
  Decode(p.Done(), &d);
  // Unlike a malformed object, a refused composition does not turn into a decode error. The caller
  // sees 0, and only the null bitmap and the log tell that nothing was delivered.
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(rec::CountText(c.text, c.step), 1) << rec::Dump();
  EXPECT_EQ(rec::CountText("failed to SUBT_DataParse_Display...", "SubtParseParseSegment"), 1);
  EXPECT_EQ(rec::CountText("dvb subtitle dvbcode OK, data preparing!"), 0);
  EXPECT_EQ(d.out.pu8Data, nullptr);
}

// The first two cases break the layout rules: regions must share one x, and their y must not go
// down. OverMaxSize needs 1920 x (1000 + 100) = 2,112,000 pixels against a limit of 2,073,600.
// HeightPast16Bits reaches 65520 + 16 = 65536 lines, which would wrap to 0 in a 16-bit field.
INSTANTIATE_TEST_SUITE_P(Cases, DvbCompositionFailure,
                         ::testing::Values(CompositionFailure{"XMismatch",
                                                              {{1, 10, 0}, {2, 20, 10}},
                                                              4,
                                                              2,
                                                              "the region x isn't match!!!",
                                                              "SubtDataParseCountRegionSize"},
                                           CompositionFailure{"YDescending",
                                                              {{1, 10, 10}, {2, 10, 0}},
                                                              4,
                                                              2,
                                                              "the region y isn't ascending!!!",
                                                              "SubtDataParseCountRegionSize"},
                                           CompositionFailure{"OverMaxSize",
                                                              {{1, 0, 0}, {2, 0, 1000}},
                                                              1920,
                                                              100,
                                                              "over the max size:2073600",
                                                              "SubtDataParseDisplay"},
                                           // 16 x 65536 fits the size limit, not the
                                           // 16-bit height: refused the same way.
                                           CompositionFailure{"HeightPast16Bits",
                                                              {{1, 0, 0}, {2, 0, 65520}},
                                                              16,
                                                              16,
                                                              "over the max size:2073600",
                                                              "SubtDataParseDisplay"}),
                         [](const ::testing::TestParamInfo<CompositionFailure> &param) {
                           // gtest appends this to the test name, so each case name must be unique
                           // and made of letters and digits only.
                           return param.param.name;
                         });

TEST_F(DvbDisplay, CountRegionSizeFailureIsReported) {
  Payload p;
  p.Page(1, 1, {{1, 10, 0}, {2, 20, 10}})
      .Region(Region4(1, 4, 2, {{1, 0, 0, 0}}))
      .Region(Region4(2, 4, 2, {{2, 0, 0, 0}}));
  p.Object(1, Line4(1, 2), {}).Object(2, Line4(2, 2), {});
  Decoded d;
  Decode(p.Done(), &d);
  // This checks the second message, logged by the caller of the size count; the XMismatch case
  // above checks the inner one for the same layout.
  EXPECT_EQ(rec::CountText("failed to SUBT_DataParse_CountRegionSize!!!", "SubtDataParseDisplay"),
            1);
}

TEST_F(DvbDisplay, BitmapAllocationFails) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}}).Region(Region4(1, 4, 2, {{1, 0, 0, 0}}));
  p.Object(1, Line4(1, 2), {});
  // The number follows the decoder's allocation order, so an extra allocation before the bitmap
  // would move the failure elsewhere and this count must change with it.
  rec::FailAllocAt(3);  // context, region buffer, bitmap
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(rec::CountText("Malloc failure!!!", "SubtDataParseDisplay"), 1) << rec::Dump();
  EXPECT_EQ(d.out.pu8Data, nullptr);
}

// Overlapping regions are placed directly below the one before; lines past
// the bitmap are refused by the bounds check, never written.
TEST_F(DvbDisplay, OverlappingRegionsStayInsideTheBitmap) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}, {2, 0, 1}})
      .Region(Region4(1, 4, 4, {{1, 0, 0, 0}}))
      .Region(Region4(2, 4, 4, {{2, 0, 0, 0}}));
  p.Object(1, Line4(1, 4), {}).Object(2, Line4(2, 4), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.out.u32Height, 5u);
  EXPECT_EQ(d.Pixel(0, 1), 1);
  EXPECT_EQ(d.Pixel(0, 3), 0);
  EXPECT_EQ(d.Pixel(0, 4), 2);  // the second region starts right below the first
  int refused = 0;
  for (const rec::LogLine &l : rec::Lines())
    refused += l.name == "SubtParseDisplayStartLayout" && l.level == 3;
  EXPECT_EQ(refused, 3) << rec::Dump();
}

}  // namespace
