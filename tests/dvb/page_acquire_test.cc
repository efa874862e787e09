// SPDX-License-Identifier: BSD-2-Clause
// The page handle's rules for what it shows: nothing before it has acquired
// the page, damage in an object's data stays in that object, and a payload
// cut short never takes down what is shown. Each rule is a table of small
// payload sequences from the segment builder.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "dvb_builder.h"
#include "subdec/dvb_page.h"
#include "subdec/result.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// One payload of a sequence and what must come of it.
struct Step {
  Bytes payload;
  int64_t pts;
  int32_t rc;        // SUBDEC_RESULT_OUTPUT or _NONE
  int regions;       // regions of the page output (when rc is OUTPUT)
  int damaged;       // its bDamaged
  const char *line;  // a log line of this step contains it ("" for none wanted)
};

struct Sequence {
  const char *name;
  std::vector<Step> steps;
  bool resetFirst;  // a page is acquired, then the handle reset, before the steps
};

int CountLines(const std::string &part) {
  int n = 0;
  for (const rec::LogLine &l : rec::Lines()) n += l.text.find(part) != std::string::npos;
  return n;
}

struct Out {
  int32_t rc;
  DvbsubtPage page;
  std::vector<std::vector<uint8_t>> px;  // per region, packed rows
};

Out DecodeOnce(DvbsubtPageHandle *h, const Bytes &b, int64_t pts) {
  Out o = {};
  o.rc = DvbsubtPageDecode(h, b.data(), static_cast<uint32_t>(b.size()), pts, &o.page);
  for (uint32_t i = 0; o.rc == 1 && i < o.page.u32RegionNum; ++i) {
    const DvbsubtPageRegion &r = o.page.pstRegion[i];
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < r.u16Height; ++y)
      rows.insert(rows.end(), r.pu8Pixels + y * r.u16Stride,
                  r.pu8Pixels + y * r.u16Stride + r.u16Width);
    o.px.push_back(rows);
  }
  return o;
}

void Play(const Sequence &s) {
  DvbsubtPageHandle *h = nullptr;
  ASSERT_EQ(DvbsubtPageCreate(1, 1, &h), 0);
  if (s.resetFirst) {
    Payload p;
    p.Page(5, 1, {{1, 10, 10}}).Region(Small(1, 1)).Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}});
    Obj(p, 1, 3);
    ASSERT_EQ(DecodeOnce(h, p.End().NoEnd(), 0).rc, 1);
    ASSERT_EQ(DvbsubtPageReset(h), 0);
  }
  for (size_t i = 0; i < s.steps.size(); ++i) {
    const Step &st = s.steps[i];
    rec::Reset();
    const Out o = DecodeOnce(h, st.payload, st.pts);
    EXPECT_EQ(o.rc, st.rc) << s.name << " step " << i << "\n" << rec::Dump();
    if (o.rc == 1 && st.rc == 1) {
      EXPECT_EQ(static_cast<int>(o.page.u32RegionNum), st.regions) << s.name << " step " << i;
      EXPECT_EQ(o.page.bDamaged, st.damaged) << s.name << " step " << i << "\n" << rec::Dump();
    }
    if (st.line[0] != '\0') {
      EXPECT_EQ(CountLines(st.line), 1) << s.name << " step " << i << "\n" << rec::Dump();
    }
  }
  DvbsubtPageDelete(h);
}

const std::vector<uint8_t> kWhite = {3, 0x40, 235, 128, 128, 0};

// A normal-case page of region 1 (8x4, CLUT 1) with object 1 of value v.
Payload NormalPage(uint8_t version, bool clut, bool region, bool object, uint8_t v = 3) {
  Payload p;
  p.Page(5, 0, {{1, 10, 10}}, version);
  if (region) p.Region(Small(1, 1, version));
  if (clut) p.Clut(1, version, {kWhite});
  if (object) Obj(p, 1, v, 8, version);
  return p;
}

class DvbPageRules : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(DvbPageRules, NothingIsShownBeforeThePageIsAcquired) {
  const int32_t kOut = SUBDEC_RESULT_OUTPUT, kNone = SUBDEC_RESULT_NONE;
  Payload point;
  point.Page(5, 1, {{1, 10, 10}}).Region(Small(1, 1));
  Obj(point, 1, 3);
  Payload mode;
  mode.Page(5, 2, {{1, 10, 10}}).Region(Small(1, 1));
  Obj(mode, 1, 3);
  Payload listedOnly;
  listedOnly.Page(5, 0, {{1, 10, 10}}, 1).Clut(1, 1, {kWhite});
  Payload empty;
  empty.Page(5, 0, {}, 4);
  Payload clutLater;  // the CLUT of the kept, drawn region arrives on its own
  clutLater.Page(5, 0, {{1, 10, 10}}, 2).Clut(1, 2, {kWhite});
  const std::vector<Sequence> table = {
      {"joined mid-stream: the region's CLUT was sent before",
       {{NormalPage(1, false, true, true).End().NoEnd(), 0, kNone, 0, 0,
         "not acquired yet (region 1 has no CLUT)"},
        {NormalPage(2, false, false, true, 5).End().NoEnd(), 9000, kNone, 0, 0,
         "not acquired yet (region 1 has no CLUT)"},
        {clutLater.End().NoEnd(), 18000, kOut, 1, 0, ""}},
       false},
      {"complete normal case in one payload",
       {{NormalPage(1, true, true, true).End().NoEnd(), 0, kOut, 1, 0, ""}},
       false},
      {"a listed region never defined",
       {{listedOnly.End().NoEnd(), 0, kNone, 0, 0, "(region 1 is not drawn)"},
        {NormalPage(2, true, true, true).End().NoEnd(), 9000, kOut, 1, 0, ""}},
       false},
      {"a region whose object has not come",
       {{NormalPage(1, true, true, false).End().NoEnd(), 0, kNone, 0, 0, "is not drawn"},
        {NormalPage(2, false, false, true).End().NoEnd(), 9000, kOut, 1, 0, ""}},
       false},
      {"acquisition point, default CLUT",
       {{point.End().NoEnd(), 0, kOut, 1, 0, ""},
        {NormalPage(1, false, false, true, 5).End().NoEnd(), 9000, kOut, 1, 0, ""}},
       false},
      {"mode change", {{mode.End().NoEnd(), 0, kOut, 1, 0, ""}}, false},
      {"an empty normal-case page is whole", {{empty.End().NoEnd(), 0, kOut, 0, 0, ""}}, false},
      {"after a reset the page is acquired again",
       {{NormalPage(1, false, true, true).End().NoEnd(), 0, kNone, 0, 0, "not acquired yet"},
        {point.End().NoEnd(), 9000, kOut, 1, 0, ""}},
       true},
  };
  for (const Sequence &s : table) Play(s);
}

TEST_F(DvbPageRules, KeptUpdatesAreShownOnceAcquired) {
  // Updates before acquisition are kept: the page shown at acquisition has
  // the object of the first, unshown payload.
  DvbsubtPageHandle *h = nullptr;
  ASSERT_EQ(DvbsubtPageCreate(1, 1, &h), 0);
  EXPECT_EQ(DecodeOnce(h, NormalPage(1, false, true, true, 6).End().NoEnd(), 0).rc, 0);
  Payload clut;
  clut.Page(5, 0, {{1, 10, 10}}, 2).Clut(1, 0, {kWhite});
  const Out o = DecodeOnce(h, clut.End().NoEnd(), 9000);
  ASSERT_EQ(o.rc, 1) << rec::Dump();
  ASSERT_EQ(o.px.size(), 1u);
  EXPECT_EQ(o.px[0], std::vector<uint8_t>(32, 6));
  EXPECT_EQ(o.page.bChanged, 1);
  DvbsubtPageDelete(h);
}

// An acquisition point of region 1 (8x4) with object 1 from raw fields.
Bytes DamagedPage(const Bytes &top, const Bytes &bottom, uint16_t objectY = 0) {
  RegionSpec r = Small(1, 1);
  r.objects = {{1, 0, 0, objectY}};
  Payload p;
  p.Page(5, 1, {{1, 10, 10}}).Region(r).Clut(1, 0, {kWhite});
  p.Object(1, top, bottom);
  return p.End().NoEnd();
}

Bytes Cat(const Bytes &a, const Bytes &b) {
  Bytes c = a;
  c.insert(c.end(), b.begin(), b.end());
  return c;
}

TEST_F(DvbPageRules, DamageEndsTheObjectsFieldThere) {
  struct Case {
    const char *name;
    Bytes payload;
    const char *line;
    // Rows of the 8x4 region: what each line must hold (value of all 8
    // pixels), top field on lines 0 and 2, bottom on 1 and 3.
    std::vector<uint8_t> rows;
  };
  const Bytes line3 = Line4(3, 8), line5 = Line4(5, 8);
  const Bytes two5 = Cat(line5, line5);
  Bytes lying = DamagedPage(Cat(line3, line3), two5);
  lying[lying.size() - 6 - 2 * two5.size() - 2] = 0x7F;  // the bottom field's length, high byte
  const Case cases[] = {
      {"unknown data type",
       DamagedPage(Cat(Cat(line3, {0x33}), line3), two5),
       "object 1: top field stopped at byte 7 of 15: unknown data type 0x33",
       {3, 5, 0, 5}},
      {"reserved data type 0x13",
       DamagedPage(two5, Cat(Cat(line3, {0x13}), line3)),
       "object 1: bottom field stopped at byte 7 of 15: unknown data type 0x13",
       {5, 3, 5, 0}},
      {"a string past the field's length",
       DamagedPage(Cat(line3, {0x11, 0x0F}), two5),
       "object 1: top field stopped at byte 7 of 9: its data runs past the field",
       {3, 5, 0, 5}},
      {"a line past the region's right edge",
       DamagedPage(Cat(Line4(3, 12), line3), two5),
       "object 1: top field stopped on line 0: past region 1",
       {3, 5, 0, 5}},
      {"lines below the region",
       DamagedPage(Cat(line3, line3), two5, 2),
       "object 1: top field stopped on line 4: past region 1",
       {0, 0, 3, 5}},
      {"field lengths past the segment", lying, "pass the segment's", {3, 5, 3, 5}},
  };
  for (const Case &c : cases) {
    rec::Reset();
    DvbsubtPageHandle *h = nullptr;
    ASSERT_EQ(DvbsubtPageCreate(1, 1, &h), 0);
    const Out o = DecodeOnce(h, c.payload, 0);
    ASSERT_EQ(o.rc, 1) << c.name << "\n" << rec::Dump();
    EXPECT_EQ(o.page.bDamaged, 1) << c.name;
    EXPECT_EQ(CountLines(c.line), 1) << c.name << "\n" << rec::Dump();
    ASSERT_EQ(o.px.size(), 1u) << c.name;
    for (uint32_t y = 0; y < 4; ++y)
      EXPECT_EQ(std::vector<uint8_t>(o.px[0].begin() + y * 8, o.px[0].begin() + y * 8 + 8),
                std::vector<uint8_t>(8, c.rows[y]))
          << c.name << " line " << y;
    // The damage belongs to the region until it is cleared: a clean
    // acquisition point is not damaged.
    Payload clean;
    RegionSpec r = Small(1, 1, 1);
    r.fill = true;
    clean.Page(5, 1, {{1, 10, 10}}, 1).Region(r);
    Obj(clean, 1, 3, 8, 1);
    const Out after = DecodeOnce(h, clean.End().NoEnd(), 9000);
    ASSERT_EQ(after.rc, 1) << c.name;
    EXPECT_EQ(after.page.bDamaged, 0) << c.name << "\n" << rec::Dump();
    DvbsubtPageDelete(h);
  }
}

TEST_F(DvbPageRules, APayloadCutShortNeverClearsTheScreen) {
  const int32_t kOut = SUBDEC_RESULT_OUTPUT, kNone = SUBDEC_RESULT_NONE;
  // What is on screen first: an acquisition point of region 1 with object 1.
  Payload first;
  first.Page(5, 1, {{1, 10, 10}}).Region(Small(1, 1)).Clut(1, 0, {kWhite});
  Obj(first, 1, 3);
  const Step shown = {first.End().NoEnd(), 0, kOut, 1, 0, ""};
  // A new page that clears the region and sends its object, cut at three
  // quarters of its bytes (the last packet of a capture).
  Payload next;
  RegionSpec cleared = Small(1, 1, 1);
  cleared.fill = true;
  next.Page(5, 1, {{1, 10, 10}}, 1).Region(cleared);
  Obj(next, 1, 5, 8, 1);
  Bytes quarterGone = next.NoEnd();
  quarterGone.resize(quarterGone.size() * 3 / 4);
  // The same page without its end segment: complete, or missing the object.
  Payload noEnd;
  noEnd.Page(5, 1, {{1, 10, 10}}, 1).Region(cleared);
  Payload objectAndEnd;
  Obj(objectAndEnd, 1, 5, 8, 1).End();
  // Complete, then a trailing segment cut off: shown, marked damaged.
  Bytes trailingCut = Cat(next.NoEnd(), {0x0F, 0x12, 0x00, 0x01, 0x00, 0x40, 0x01});
  // Only a piece of a segment header after the page.
  Bytes headerCut = Cat(next.NoEnd(), {0x0F, 0x80, 0x00});
  const std::vector<Sequence> table = {
      {"last payload a quarter short",
       {shown, {quarterGone, 9000, kNone, 0, 0, "payload cut short, a region's object 1"}},
       false},
      {"no end segment, the rest in the next payload of the same time",
       {shown,
        {noEnd.NoEnd(), 9000, kNone, 0, 0, "without its end segment"},
        {objectAndEnd.NoEnd(), 9000, kOut, 1, 0, ""}},
       false},
      {"no end segment before the next time stamp",
       {shown,
        {noEnd.NoEnd(), 9000, kNone, 0, 0, "without its end segment"},
        {objectAndEnd.NoEnd(), 18000, kNone, 0, 0, "display set never ended"}},
       false},
      {"no end segment but complete", {shown, {next.NoEnd(), 9000, kOut, 1, 0, ""}}, false},
      {"complete, a trailing segment cut",
       {shown, {trailingCut, 9000, kOut, 1, 1, "cut off"}},
       false},
      {"complete, a segment header cut",
       {shown, {headerCut, 9000, kOut, 1, 1, "header cut off"}},
       false},
  };
  for (const Sequence &s : table) Play(s);
}

}  // namespace
