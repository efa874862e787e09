// SPDX-License-Identifier: BSD-2-Clause
// CLUTs: the default tables byte by byte, entry conversion, the merge.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;
using subdec::dvb::SubtClut;
using subdec::dvb::SubtParseClutRgb;

struct Entry {
  uint32_t index;
  uint8_t r, g, b, fourth;
};

void ExpectEntries(const uint8_t *table, const std::vector<Entry> &want) {
  for (const Entry &e : want) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(table[e.index * 4 + 0], e.r);
    EXPECT_EQ(table[e.index * 4 + 1], e.g);
    EXPECT_EQ(table[e.index * 4 + 2], e.b);
    EXPECT_EQ(table[e.index * 4 + 3], e.fourth);
  }
}

TEST(DvbDefaultClut, SizesAndUnknownDepths) {
  EXPECT_EQ(GetXBitDefaultClutSize(2), 16u);
  EXPECT_EQ(GetXBitDefaultClutSize(4), 64u);
  EXPECT_EQ(GetXBitDefaultClutSize(8), 1024u);
  for (uint32_t depth : {0u, 1u, 3u, 9u, 16u, 0xFFFFFFFFu}) {
    EXPECT_EQ(GetXBitDefaultClut(depth), nullptr) << depth;
    EXPECT_EQ(GetXBitDefaultClutSize(depth), 0u) << depth;
  }
}

// Read byte by byte: nothing here depends on the machine's byte order.
TEST(DvbDefaultClut, TwoAndFourBitBytes) {
  const uint8_t want2[16] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x00};
  const uint8_t *t2 = GetXBitDefaultClut(2);
  ASSERT_NE(t2, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t2[i], want2[i]) << i;

  const uint8_t *t4 = GetXBitDefaultClut(4);
  ASSERT_NE(t4, nullptr);
  ExpectEntries(t4, {{0, 0, 0, 0, 0xFF},
                     {1, 0xFF, 0, 0, 0},
                     {2, 0, 0xFF, 0, 0},
                     {4, 0, 0, 0xFF, 0},
                     {6, 0, 0xFF, 0xFF, 0},
                     {7, 0xFF, 0xFF, 0xFF, 0},
                     {8, 0, 0, 0, 0},
                     {9, 0x80, 0, 0, 0},
                     {15, 0x80, 0x80, 0x80, 0}});
}

TEST(DvbDefaultClut, EightBitBytes) {
  const uint8_t *t8 = GetXBitDefaultClut(8);
  ASSERT_NE(t8, nullptr);
  ExpectEntries(t8, {{0x00, 0, 0, 0, 0xFF},
                     {0x01, 0xFF, 0, 0, 0xBF},
                     {0x07, 0xFF, 0xFF, 0xFF, 0xBF},
                     {0x08, 0, 0, 0, 0x80},
                     {0x09, 0x55, 0, 0, 0x80},
                     {0x10, 0xAA, 0, 0, 0},
                     {0x11, 0xFF, 0, 0, 0},
                     {0x77, 0xFF, 0xFF, 0xFF, 0},
                     {0x80, 0x80, 0x80, 0x80, 0},
                     {0x91, 0xFF, 0x80, 0x80, 0},
                     {0x88, 0, 0, 0, 0},
                     {0x99, 0x7F, 0, 0, 0},
                     {0xFF, 0x7F, 0x7F, 0x7F, 0}});
}

class ClutRgb : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::Reset();
    memset(&clut_, 0, sizeof clut_);
  }
  SubtClut clut_;
};

TEST_F(ClutRgb, FullRangeConversions) {
  struct Case {
    uint8_t id;
    int32_t y, cr, cb, t;
    Entry want;
  };
  const Case cases[] = {
      {0, 235, 128, 128, 0, {0, 0xFE, 0xFE, 0xFE, 0xFF}},
      {1, 16, 128, 128, 0, {1, 0, 0, 0, 0xFF}},
      {2, 81, 240, 90, 0, {2, 255, 23, 0, 0xFF}},
      {3, 0, 200, 10, 77, {3, 0, 95, 0, 0}},  // Y 0: fully transparent
      {4, 128, 128, 128, 0x40, {4, 130, 130, 130, 0xBF}},
  };
  for (const Case &c : cases) {
    SubtParseClutRgb(&clut_, c.id, 0x20, c.y, c.cr, c.cb, c.t);
    SCOPED_TRACE(c.id);
    ExpectEntries(clut_.au8Clut8, {c.want});
  }
}

TEST_F(ClutRgb, FlagsChooseTheTables) {
  SubtParseClutRgb(&clut_, 2, 0x80, 235, 128, 128, 0);
  EXPECT_EQ(clut_.au8Clut2[2 * 4], 0xFE);
  EXPECT_EQ(clut_.au8Clut4[2 * 4], 0);
  EXPECT_EQ(clut_.au8Clut8[2 * 4], 0);
  EXPECT_EQ(rec::Lines().size(), 0u);

  SubtParseClutRgb(&clut_, 3, 0xE0, 235, 128, 128, 0);
  EXPECT_EQ(clut_.au8Clut2[3 * 4], 0xFE);
  EXPECT_EQ(clut_.au8Clut4[3 * 4], 0xFE);
  EXPECT_EQ(clut_.au8Clut8[3 * 4], 0xFE);
  EXPECT_EQ(rec::CountText("Non-standard stream, all clut flag have been set!", "SubtParseClutRgb"),
            1);

  SubtClut before;
  memcpy(&before, &clut_, sizeof before);
  SubtParseClutRgb(&clut_, 20, 0x40, 235, 128, 128, 0);  // 4-bit table has no entry 20
  EXPECT_EQ(memcmp(&before, &clut_, sizeof before), 0);
}

// CLUT segments inside a payload: one 4-bit region of one pixel per CLUT.
Bytes OnePixelPage(const Bytes &clutSegment, uint8_t clutId) {
  RegionSpec r;
  r.id = 1;
  r.width = 4;
  r.height = 2;
  r.depthCode = 2;
  r.clutId = clutId;
  r.objects = {{1, 0, 0, 0}};
  Payload p;
  p.Page(1, 0, {{1, 10, 20}}).Region(r).Raw(clutSegment);
  p.Object(1, Line4(1, 4), Line4(1, 4));
  return p.Done();
}

Bytes ClutSegment(const Bytes &data) {
  Payload p;
  p.Seg(0x12, data);
  return p.NoEnd();
}

TEST(DvbClutSegment, ReducedRangeEntry) {
  rec::Reset();
  // Entry 1 of the 4-bit table: Y bits all set, Cr 8, Cb 8, T 0.
  const uint8_t b2 = static_cast<uint8_t>((63 << 2) | (8 >> 2));
  const uint8_t b3 = static_cast<uint8_t>(((8 & 3) << 6) | (8 << 2) | 0);
  Decoded d;
  Decode(OnePixelPage(ClutSegment({5, 0x10, 1, 0x40, b2, b3}), 5), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  EXPECT_EQ(d.out.au8Palette[4], 0xFF);
  EXPECT_EQ(d.out.au8Palette[5], 0xFF);
  EXPECT_EQ(d.out.au8Palette[6], 0xFF);
  EXPECT_EQ(d.out.au8Palette[7], 0xFF);
  // Entries the segment left alone keep the default table.
  EXPECT_EQ(memcmp(d.out.au8Palette + 8, GetXBitDefaultClut(4) + 8, 56), 0);
}

TEST(DvbClutSegment, TruncatedFullRangeEntryEndsTheList) {
  rec::Reset();
  Decoded d;
  // Second entry claims full range but has only 4 of its 6 bytes.
  Decode(OnePixelPage(ClutSegment({5, 0x10, 1, 0x41, 235, 128, 128, 0, 2, 0x41, 235, 128}), 5), &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.out.au8Palette[4], 0xFE);
  EXPECT_EQ(memcmp(d.out.au8Palette + 8, GetXBitDefaultClut(4) + 8, 4), 0);
}

// A region whose CLUT no segment supplied shows its depth's default table,
// not the zeroed tables of a free record.
TEST(DvbClutSegment, MissingClutKeepsTheDefaults) {
  for (const uint8_t id : {uint8_t{0}, uint8_t{7}}) {
    rec::Reset();
    Decoded d;
    Decode(OnePixelPage({}, id), &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    ASSERT_EQ(d.out.u32Width, 4u);
    EXPECT_EQ(memcmp(d.out.au8Palette, GetXBitDefaultClut(4), 64), 0) << int(id);
  }
}

TEST(DvbClutSegment, FindClutIdFallsBackToAFreeRecordAndRunsOut) {
  subdec::dvb::SubtParseCtx ctx;
  memset(&ctx, 0, sizeof ctx);
  subdec::dvb::SubtResetClut(&ctx);
  EXPECT_EQ(subdec::dvb::SubtParseFindClutId(&ctx, 9), &ctx.astClut[1]);
  for (uint8_t i = 1; i <= 10; ++i) {
    ctx.astClut[i].u8ClutId = static_cast<uint8_t>(100 + i);
    ctx.astClut[i].u8Version = 0;
  }
  EXPECT_EQ(subdec::dvb::SubtParseFindClutId(&ctx, 103), &ctx.astClut[3]);
  EXPECT_EQ(subdec::dvb::SubtParseFindClutId(&ctx, 9), nullptr);
  EXPECT_EQ(subdec::dvb::SubtFindDecodedClut(&ctx, 9), nullptr);
}

// Two regions at the same x, stacked.
Bytes TwoRegionPage(uint8_t clutA, uint8_t clutB, const Bytes &cluts) {
  RegionSpec a;
  a.id = 1;
  a.width = 4;
  a.height = 2;
  a.depthCode = 2;
  a.clutId = clutA;
  a.objects = {{1, 0, 0, 0}};
  RegionSpec b = a;
  b.id = 2;
  b.clutId = clutB;
  b.objects = {{2, 0, 0, 0}};
  Payload p;
  p.Page(1, 1, {{1, 0, 0}, {2, 0, 2}}).Region(a).Region(b).Raw(cluts);
  p.Object(1, Line4(3, 4), Line4(3, 4)).Object(2, Line4(5, 4), Line4(5, 4));
  return p.Done();
}

TEST(DvbClutMerge, TwoFourBitRegionsWithDifferentCluts) {
  rec::Reset();
  Payload cl;
  cl.Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}}).Clut(2, 0, {{5, 0x40, 16, 128, 128, 0}});
  Decoded d;
  Decode(TwoRegionPage(1, 2, cl.NoEnd()), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  ASSERT_EQ(d.out.u32Width, 4u);
  ASSERT_EQ(d.out.u32Height, 4u);
  // 1024 bytes: entries 0-15 the first CLUT's table, 16-31 the second's.
  uint8_t first[64];
  uint8_t second[64];
  memcpy(first, GetXBitDefaultClut(4), 64);
  memcpy(second, GetXBitDefaultClut(4), 64);
  const uint8_t white[4] = {0xFE, 0xFE, 0xFE, 0xFF};
  const uint8_t black[4] = {0, 0, 0, 0xFF};
  memcpy(first + 3 * 4, white, 4);
  memcpy(second + 5 * 4, black, 4);
  EXPECT_EQ(memcmp(d.out.au8Palette, first, 64), 0);
  EXPECT_EQ(memcmp(d.out.au8Palette + 64, second, 64), 0);
  // The rest of the merge table keeps the default 8-bit CLUT.
  EXPECT_EQ(memcmp(d.out.au8Palette + 128, GetXBitDefaultClut(8) + 128, 1024 - 128), 0);
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(d.Pixel(x, 0), 3);
    EXPECT_EQ(d.Pixel(x, 2), 5 + 16);  // second region raised by 16
    EXPECT_EQ(d.Pixel(x, 3), 5 + 16);
  }
}

TEST(DvbClutMerge, SharedClutGivesItsSixteenEntries) {
  rec::Reset();
  Payload cl;
  cl.Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}});
  Bytes payload = TwoRegionPage(1, 1, cl.NoEnd());
  Decoded d;
  Decode(payload, &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.out.au8Palette[3 * 4], 0xFE);
  EXPECT_EQ(d.Pixel(0, 2), 5);  // not raised
  bool sawSize = false;
  for (const rec::LogLine &l : rec::Lines()) {
    if (l.name == "DvbsubtCallback" && l.text.find("palette:8 64") != std::string::npos)
      sawSize = true;
  }
  EXPECT_TRUE(sawSize) << rec::Dump();
}

}  // namespace

namespace {

// Each region's pixels must show its own table at its own depth, whatever
// the other region uses and whichever comes first.
struct MergeRegion {
  uint8_t depthCode;  // 1: 2-bit, 2: 4-bit
  uint8_t clutId;
  bool supplied;  // a CLUT segment for clutId is in the payload
};

Bytes MixedPage(const MergeRegion &a, const MergeRegion &b) {
  Payload p;
  p.Page(1, 1, {{1, 0, 0}, {2, 0, 2}});
  const MergeRegion regions[2] = {a, b};
  for (uint8_t i = 0; i < 2; ++i) {
    RegionSpec r;
    r.id = static_cast<uint8_t>(i + 1);
    r.width = 4;
    r.height = 2;
    r.depthCode = regions[i].depthCode;
    r.clutId = regions[i].clutId;
    r.objects = {{static_cast<uint16_t>(i + 1), 0, 0, 0}};
    p.Region(r);
  }
  for (const MergeRegion &r : regions) {
    // Entry 1: CLUT 1 has white in its 2-bit and black in its 4-bit table,
    // CLUT 2 the other way round, so a pixel read from the wrong table shows.
    const uint8_t y2 = r.clutId == 1 ? 235 : 16;
    const uint8_t y4 = r.clutId == 1 ? 16 : 235;
    if (r.supplied) p.Clut(r.clutId, 0, {{1, 0x80, y2, 128, 128, 0}, {1, 0x40, y4, 128, 128, 0}});
  }
  for (uint8_t i = 0; i < 2; ++i) {
    // Four pixels of value 1 on both lines, at the region's own depth.
    const Bytes line = regions[i].depthCode == 1 ? Bytes{0x10, 0x55, 0x00, 0xF0} : Line4(1, 4);
    p.Object(static_cast<uint16_t>(i + 1), line, line);
  }
  return p.Done();
}

const uint8_t *ExpectedEntry1(const MergeRegion &r) {
  static const uint8_t white[4] = {0xFE, 0xFE, 0xFE, 0xFF};
  static const uint8_t black[4] = {0, 0, 0, 0xFF};
  if (r.supplied) return (r.clutId == 1) == (r.depthCode == 1) ? white : black;
  return GetXBitDefaultClut(r.depthCode == 1 ? 2 : 4) + 4;
}

}  // namespace

TEST(DvbClutMerge, EveryRegionShowsItsOwnTable) {
  const MergeRegion four1 = {2, 1, true}, four2 = {2, 2, true}, fourDefault = {2, 7, false};
  const MergeRegion two1 = {1, 1, true}, two2 = {1, 2, true}, twoDefault = {1, 7, false};
  const struct {
    MergeRegion a, b;
  } cases[] = {
      {four1, fourDefault},
      {fourDefault, four1},  // supplied next to unsupplied, both orders
      {two2, twoDefault},
      {twoDefault, two2},
      {four1, two2},
      {two2, four1},  // other depth on another CLUT
      {four1, two1},
      {two1, four1},  // other depth on the same CLUT
      {fourDefault, twoDefault},
      {four1, four2},
      {four1, four1},
  };
  for (const auto &c : cases) {
    rec::Reset();
    Decoded d;
    Decode(MixedPage(c.a, c.b), &d);
    const std::string name = "depths " + std::to_string(c.a.depthCode) + "/" +
                             std::to_string(c.b.depthCode) + " cluts " +
                             std::to_string(c.a.clutId) + "/" + std::to_string(c.b.clutId);
    ASSERT_EQ(d.result, 0) << name << rec::Dump();
    ASSERT_EQ(d.out.u32Height, 4u) << name;
    const MergeRegion regions[2] = {c.a, c.b};
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        const uint8_t px = d.Pixel(x, y);
        ASSERT_LT(px * 4u, 1024u);
        EXPECT_EQ(memcmp(&d.out.au8Palette[px * 4], ExpectedEntry1(regions[y / 2]), 4), 0)
            << name << " pixel " << x << "," << y << " index " << int(px);
      }
    }
  }
}
