// SPDX-License-Identifier: BSD-2-Clause
// Display definition, page composition, regions and their show regions.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// These tests vary the display definition, page and region segments of a payload and check the
// picture size, position, duration and fill that come back, along with the recorded log. A small
// region with one object is the usual starting point, and each test changes the part it is about.
// The page state matters throughout: state 0 crops a region to its first object, while state 1
// keeps its full width. Loops clear the log on every round, because the counts cover everything
// recorded since the last reset.
class DvbPage : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

RegionSpec SmallRegion(uint8_t id, uint16_t w = 4, uint16_t h = 2) {
  RegionSpec r;
  r.id = id;
  r.width = w;
  r.height = h;
  r.depthCode = 2;
  // The object takes the region's own id, so a test must add an object segment with that number to
  // draw anything, or replace this list.
  r.objects = {{id, 0, 0, 0}};
  return r;
}

// "malloc region buffer = %p, len = %u " carries the allocated size.
bool AllocatedLarge() {
  for (const rec::LogLine &l : rec::Lines())
    if (l.name == "RegionBufferReAlloc" && l.text.find(", len = 614400 ") != std::string::npos)
      return true;
  return false;
}

TEST_F(DvbPage, DisplayDefinitionSizes) {
  struct Case {
    Bytes seg;
    uint32_t w, h;
  };
  // The segment stores each size less one: 0x02CF is 719 and gives 720. At the edges, 0x0000 would
  // mean 1 but comes out as 4, and 0xFFFF would mean 65536 but comes out as 65532.
  const Case cases[] = {
      {{0x00, 0x02, 0xCF, 0x02, 0x3F}, 720, 576},                            // 719 x 575, length 5
      {{0x00, 0x07, 0x7F, 0x04, 0x37, 0, 0, 0, 0, 0, 0, 0, 0}, 1920, 1080},  // length 13
      // Sizes whose rounding would be 0 or wrap the 16-bit field are held
      // to 4..65532: a picture never comes with a display 0 wide or high.
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 65532, 65532},
      {{0x00, 0xFF, 0xFD, 0x04, 0x37}, 65532, 1080},
      {{0x00, 0x00, 0x00, 0x04, 0x37}, 4, 1080},
      {{0x00, 0x02, 0xCF, 0x00, 0x00}, 720, 4},
      {{0x00, 0xFF, 0xFC, 0x00, 0x01}, 65532, 4},
  };
  for (const Case &c : cases) {
    rec::Reset();
    Payload p;
    p.Seg(0x14, c.seg).Page(1, 0, {{1, 0, 0}}).Region(SmallRegion(1));
    p.Object(1, Line4(1, 4), {});
    Decoded d;
    Decode(p.Done(), &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    EXPECT_EQ(d.out.u32DisplayWidth, c.w);
    EXPECT_EQ(d.out.u32DisplayHeight, c.h);
    EXPECT_TRUE(AllocatedLarge()) << rec::Dump();  // a new context always gets 614,400
  }
}

TEST_F(DvbPage, NoDisplayDefinitionMeans720x560) {
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(SmallRegion(1)).Object(1, Line4(1, 4), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.out.u32DisplayWidth, 720u);
  EXPECT_EQ(d.out.u32DisplayHeight, 560u);
  // Although the message says fail, a payload without this segment is accepted and the default
  // size is used. Only a segment that is present but malformed stops the decode, as the next test
  // shows.
  EXPECT_EQ(rec::CountText("find display definition segment fail ",
                           "SubtParseFindAndParseDisplayDefinition"),
            1);
  EXPECT_TRUE(AllocatedLarge());
}

TEST_F(DvbPage, DisplayDefinitionOfWrongLength) {
  Payload p;
  // Seven bytes is neither 5 nor 13, the two body lengths used by the valid cases above.
  p.Seg(0x14, {0, 2, 0xCF, 2, 0x3F, 0, 0}).Page(1, 0, {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("segment length is invalid...", "SubtParseParseDisplayDefinition"), 1);
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseDisplayDefinition...",
                           "SubtParseFindAndParseDisplayDefinition"),
            1);
  EXPECT_EQ(rec::CountText("", "SubtParseParseSegment"), 1);
  EXPECT_EQ(rec::CountText("failed to SUBT_Parse_ParseSegment....\n", "DvbsubtDecode"), 1);
}

TEST_F(DvbPage, RegionCountFromTheLength) {
  // The logged count comes straight from the segment length, while kept is what remains after the
  // limit of 10 regions.
  struct Case {
    uint32_t entries;
    int logged;
    int kept;
  };
  const Case cases[] = {{1, 1, 1}, {12, 12, 10}, {0, 0, 0}};
  for (const Case &c : cases) {
    rec::Reset();
    std::vector<PageEntry> entries;
    for (uint32_t i = 0; i < c.entries; ++i) entries.push_back({static_cast<uint8_t>(i), 0, 0});
    Payload p;
    p.Page(1, 0, entries);
    Decoded d;
    Decode(p.Done(), &d);
    EXPECT_EQ(d.result, 0);
    // A page body has two fixed bytes and six per region, so 12 entries make 2 + 72 = 74 bytes.
    const std::string text = "Data length is " + std::to_string(2 + 6 * c.entries) +
                             ", which should have " + std::to_string(c.logged) +
                             " region in that page.";
    EXPECT_EQ(rec::CountText(text, "SubtParseParsePageSegment"), 1) << rec::Dump();
    EXPECT_EQ(rec::CountText("have " + std::to_string(c.kept) + " region in page"), 1);
    // No region segments follow the page, so the last kept entry is reported as lost: region[9]
    // when 12 are listed. With an empty list, the message for region[0] must not appear.
    EXPECT_EQ(rec::CountText("region[" + std::to_string(c.kept ? c.kept - 1 : 0) +
                             "] data haved be lost..."),
              c.kept ? 1 : 0);
  }
}

// A page segment too short for its flags byte lists no region.
TEST_F(DvbPage, OneBytePageSegment) {
  Payload p;
  // The single byte is the time-out, 7 seconds, which is still used and comes back as 7000
  // milliseconds.
  p.Seg(0x10, {7});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(rec::CountText("have 0 region in page"), 1) << rec::Dump();
  EXPECT_EQ(d.out.u32Duration, 7000u);
  EXPECT_EQ(d.out.u32Width, 0u);
}

TEST_F(DvbPage, TimeOutZeroBecomesFive) {
  Payload p;
  // A time-out of 0 is replaced by 5 seconds, reported as 5000 milliseconds.
  p.Page(0, 0, {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.out.u32Duration, 5000u);
}

TEST_F(DvbPage, PageWithoutShowRegions) {
  for (uint8_t state = 0; state < 4; ++state) {
    rec::Reset();
    RegionSpec noObjects = SmallRegion(1);
    // A region that lists no objects produces no show region, even though its segment is present
    // and well formed.
    noObjects.objects.clear();
    Payload p;
    p.Page(3, state, {{1, 0, 0}}).Region(noObjects);
    Decoded d;
    // The marker bytes must be written before decoding; they reveal afterwards how much of the
    // palette was overwritten.
    memset(d.out.au8Palette, 0xAB, sizeof d.out.au8Palette);
    Decode(p.Done(), &d);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(rec::CountText("no object in region[1]", "SubtParseFindAndParseSegment"), 1);
    EXPECT_EQ(rec::CountText("no show region !", "SubtDataNoShowRegion"), 1);
    // States 0 and 1 deliver an empty page, with zero size and no bitmap, which lets the receiver
    // clear the screen. States 2 and 3 deliver nothing.
    const bool called = state <= 1;
    EXPECT_EQ(rec::CountText("dvb subtitle dvbcode OK, data preparing!"), called ? 1 : 0);
    if (!called) continue;
    EXPECT_EQ(d.out.u32Width, 0u);
    EXPECT_EQ(d.out.u32Height, 0u);
    EXPECT_EQ(d.out.pu8Data, nullptr);
    EXPECT_EQ(d.out.u32Duration, 3000u);
    EXPECT_EQ(memcmp(d.out.au8Palette, GetXBitDefaultClut(8), 256), 0);
    EXPECT_EQ(d.out.au8Palette[256], 0xAB);  // 256 bytes copied
  }
}

TEST_F(DvbPage, RegionSizeClampsAndTheRegionBuffer) {
  // The size is first clamped to 1920 x 1080, which at one byte per pixel needs 2,073,600 bytes.
  // The region buffer has 614,400, so the decode fails.
  RegionSpec huge = SmallRegion(1, 4000, 2000);
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(huge).Object(1, Line4(1, 4), {});
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(rec::CountText("region info: [1] [0 0 1920 1080] "), 1) << rec::Dump();
  EXPECT_EQ(rec::CountText("Region show buffer is not enough!!!!!", "SubtParseCreateShowRegion"),
            1);
  EXPECT_EQ(rec::CountText("failed to parse region segment or create show region",
                           "SubtParseFindAndParseSegment"),
            1);
}

// The next header that does not fit: the region buffer is full after a
// region that just fits.
TEST_F(DvbPage, NextHeaderDoesNotFit) {
  // Two headers are set aside, one for this region and one for the header written after it.
  // Dividing by 1000 rounds down to whole lines.
  const uint32_t room = 614400 - 2 * sizeof(subdec::dvb::SubtShowRegion);
  RegionSpec big = SmallRegion(1, 1000, static_cast<uint16_t>(room / 1000));
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(big).Object(1, Line4(1, 4), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();  // 614 lines of 1000 fit with room for a header

  rec::Reset();
  // The two regions need 600,000 + 20,000 = 620,000 bytes before any header, more than the 614,400
  // available, so the first fits and the second cannot.
  RegionSpec a = SmallRegion(1, 1000, 600);
  RegionSpec b = SmallRegion(2, 1000, 20);
  Payload q;
  q.Page(1, 1, {{1, 0, 0}, {2, 0, 600}}).Region(a).Region(b);
  q.Object(1, Line4(1, 4), {}).Object(2, Line4(1, 4), {});
  Decoded e;
  Decode(q.Done(), &e);
  EXPECT_EQ(e.result, -1);
  EXPECT_EQ(rec::CountText("Region show buffer is not enough!!!!!") +
                rec::CountText("failed to SUBT_Parse_SetNextRegionAddr..."),
            1)
      << rec::Dump();
}

TEST_F(DvbPage, CropToTheFirstObject) {
  struct Case {
    uint8_t state;
    uint32_t x, width, pixelX;
  };
  // With state 0 the 30 columns before the object are cut: x becomes 100 + 30 = 130, the width 40
  // - 30 = 10, and the object starts at column 0. State 1 keeps x 100 and all 40 columns, so the
  // object stays at column 30.
  const Case cases[] = {{0, 130, 10, 0}, {1, 100, 40, 30}};
  for (const Case &c : cases) {
    rec::Reset();
    RegionSpec r = SmallRegion(1, 40, 2);
    r.objects = {{1, 0, 30, 0}};
    Payload p;
    p.Page(1, c.state, {{1, 100, 50}}).Region(r).Object(1, Line4(2, 1), {});
    Decoded d;
    Decode(p.Done(), &d);
    ASSERT_EQ(d.result, 0) << rec::Dump();
    EXPECT_EQ(d.out.u32X, c.x);
    EXPECT_EQ(d.out.u32Width, c.width);
    EXPECT_EQ(d.Pixel(c.pixelX, 0), 2);
    EXPECT_EQ(d.Pixel(c.pixelX, 1), 2);  // no bottom field: repeated
  }
}

TEST_F(DvbPage, ObjectsLeftOfTheCropAreClippedInsideTheRegion) {
  RegionSpec r = SmallRegion(1, 20, 2);
  // The crop follows the first object in the list, not the leftmost one: 10 columns are removed
  // although object 2 starts at 6.
  r.objects = {{1, 0, 10, 0}, {2, 0, 6, 0}, {3, 0, 15, 0}};
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(r);
  // Object 2 is drawn after object 1 and covers both of its pixels, so columns 0 and 1 read 2.
  // Object 3 moves to column 15 - 10 = 5.
  p.Object(1, Line4(1, 2), {}).Object(2, Line4(2, 6), {}).Object(3, Line4(3, 1), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0) << rec::Dump();
  EXPECT_EQ(d.out.u32X, 10u);
  ASSERT_EQ(d.out.u32Width, 10u);
  // Object 2 spans display x 6-11: only its part right of x 10 is drawn.
  const uint8_t want[10] = {2, 2, 0, 0, 0, 3, 0, 0, 0, 0};
  for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(d.Pixel(x, 0), want[x]) << x;
}

// An object at x 0 crops by nothing; a later object keeps its own place.
TEST_F(DvbPage, ObjectAtZeroStillCounts) {
  RegionSpec r = SmallRegion(1, 10, 2);
  r.objects = {{1, 0, 0, 0}, {2, 0, 5, 0}};
  Payload p;
  p.Page(1, 0, {{1, 0, 0}}).Region(r).Object(1, Line4(1, 1), {}).Object(2, Line4(2, 1), {});
  Decoded d;
  Decode(p.Done(), &d);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.out.u32X, 0u);
  EXPECT_EQ(d.out.u32Width, 10u);
  EXPECT_EQ(d.Pixel(0, 0), 1);
  EXPECT_EQ(d.Pixel(5, 0), 2);
}

TEST_F(DvbPage, FiftyObjectsAtMost) {
  RegionSpec r = SmallRegion(1, 8, 2);
  r.objects.clear();
  // None of these ids has an object segment; the entries serve only to pass the limit, and the
  // missing objects do not fail the decode.
  for (uint16_t i = 0; i < 60; ++i) r.objects.push_back({static_cast<uint16_t>(100 + i), 0, 0, 0});
  Payload p;
  p.Page(1, 1, {{1, 0, 0}}).Region(r);
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(rec::CountText("have 50 objects in region "), 1);
  EXPECT_EQ(
      rec::CountText("SUBT_object_is_over the SUBT_OBJ_NUM_IN_REGN_MAX!!", "SubSetRegionObject"),
      1);
}

TEST_F(DvbPage, MissingPixelCodesOfACharacterObject) {
  RegionSpec r = SmallRegion(1, 8, 2);
  r.objects = {{1, 2, 0, 0, 9, 9}};
  Payload p;
  Bytes seg;
  {
    Payload only;
    only.Region(r);
    seg = only.NoEnd();
  }
  seg.resize(seg.size() - 2);  // the object entry loses its two pixel-code bytes
  // Byte 5 is the low byte of the segment length, after the sync byte, type, page id and high
  // byte. It has to shrink with the data, or the segment would claim two bytes of whatever
  // follows.
  seg[5] = static_cast<uint8_t>(seg[5] - 2);
  p.Page(1, 1, {{1, 0, 0}}).Raw(seg);
  Decoded d;
  Decode(p.Done(), &d);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(rec::CountText("data length invalid ", "SubSetRegionObject"), 1);
  // The object entry is still counted even though its pixel codes are missing.
  EXPECT_EQ(rec::CountText("have 1 objects in region "), 1);
}

TEST_F(DvbPage, FillWithThePixelCode) {
  struct Case {
    uint8_t depthCode;
    uint8_t want;
  };
  // Depth code 2 with a 4-bit code of 5; an unknown depth code fills with 0.
  const Case cases[] = {{1, 2}, {2, 5}, {3, 0x42}, {5, 0}};
  for (const Case &c : cases) {
    rec::Reset();
    // Region 1 fills with 0x99, a value no case expects in region 2, so a fill code carried from
    // one region to the next would show up.
    RegionSpec first = SmallRegion(1, 4, 2);
    first.fill = true;
    first.depthCode = 3;
    first.code8 = 0x99;
    RegionSpec r = SmallRegion(2, 4, 2);
    r.fill = true;
    r.depthCode = c.depthCode;
    // The three codes differ, so the pixel value tells which one the depth code selected.
    r.code2 = 2;
    r.code4 = 5;
    r.code8 = 0x42;
    // The entry has to be there because a region without objects is not shown, and with no
    // matching segment nothing is drawn over the fill.
    r.objects = {{9, 0, 0, 0}};  // no such object segment
    first.objects = {{9, 0, 0, 0}};
    Payload p;
    p.Page(1, 1, {{1, 0, 0}, {2, 0, 2}}).Region(first).Region(r);
    Decoded d;
    Decode(p.Done(), &d);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.out.u32Height, 4u);
    EXPECT_EQ(d.Pixel(0, 0), 0x99);
    for (uint32_t y = 2; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, y), c.want) << int(c.depthCode);
  }
}

}  // namespace
