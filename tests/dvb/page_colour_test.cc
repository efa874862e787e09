// SPDX-License-Identifier: BSD-2-Clause
// The page handle's colour space: CLUT entries through the chosen matrix and
// range, compared with the textbook formulas at the corners of the gamut;
// held CLUTs converted again when the choice changes; the choice kept by a
// reset; the default tables, given in RGB, never touched.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "dvb_builder.h"
#include "host/ycbcr.h"
#include "subdec/colour_space.h"
#include "subdec/dvb_page.h"
#include "subdec/result.h"
#include "tests/support/recording_host.h"
#include "tests/support/ycbcr_reference.h"

namespace {

using namespace dvbtest;

using ycbcrref::Decode;
using ycbcrref::Encode;
using ycbcrref::kBt2020;
using ycbcrref::kBt601;
using ycbcrref::kBt709;
using ycbcrref::Matrix;
using ycbcrref::Ycc;

struct Handle {
  DvbsubtPageHandle *h = nullptr;
  DvbsubtPage page = {};
  Handle() { EXPECT_EQ(DvbsubtPageCreate(1, 1, &h), 0); }
  ~Handle() { DvbsubtPageDelete(h); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  // The 4-bit palette of the one region shown, copied.
  std::vector<uint8_t> Show(const Bytes &payload) {
    EXPECT_EQ(DvbsubtPageDecode(h, payload.data(), static_cast<uint32_t>(payload.size()), 0, &page),
              SUBDEC_RESULT_OUTPUT);
    if (page.u32RegionNum != 1) {
      ADD_FAILURE() << "regions shown: " << page.u32RegionNum;
      return {};
    }
    const uint8_t *p = page.pstRegion[0].pu8Palette;
    return std::vector<uint8_t>(p, p + 1024);
  }
};

// A page of one drawn 4-bit region on CLUT @p clut, with a CLUT segment of
// id 1 (entries 1.. from @p entries) when @p entries is not empty.
Bytes PageWith(const std::vector<Ycc> &entries, uint8_t state = 1, uint8_t pageVersion = 0,
               uint8_t clutVersion = 0, uint8_t clut = 1) {
  Payload p;
  RegionSpec r = Small(1, 1);
  r.clutId = clut;
  p.Page(5, state, {{1, 0, 0}}, pageVersion).Region(r);
  if (!entries.empty()) {
    std::vector<Bytes> e;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Ycc &c = entries[i];
      e.push_back({static_cast<uint8_t>(i + 1), 0x40, c.y, c.cr, c.cb, 0});
    }
    p.Clut(1, clutVersion, e);
  }
  Obj(p, 1, 3);
  return p.End().NoEnd();
}

// Black, white, the three primaries and their three complements.
constexpr double kCorners[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                   {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

std::vector<Ycc> CornerCodes(const Matrix &m, bool full) {
  std::vector<Ycc> v;
  for (const auto &c : kCorners) {
    Ycc e = Encode(m, full, c[0], c[1], c[2]);
    // Y 0 would mean fully transparent: full-range black one step up.
    if (e.y == 0) e.y = 1;
    v.push_back(e);
  }
  return v;
}

class DvbPageColour : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(DvbPageColour, CornersOfTheGamutFollowTheStandardFormulas) {
  struct Case {
    const Matrix *m;  // as used
    uint32_t matrix;  // as chosen
    uint32_t range;
  } cases[] = {{&kBt601, SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED},
               {&kBt601, SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_FULL},
               {&kBt601, SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED},
               {&kBt601, SUBDEC_MATRIX_BT601, SUBDEC_RANGE_FULL},
               {&kBt709, SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED},
               {&kBt709, SUBDEC_MATRIX_BT709, SUBDEC_RANGE_FULL},
               {&kBt2020, SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_LIMITED},
               {&kBt2020, SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_FULL}};
  for (const Case &c : cases) {
    const bool full = c.range == SUBDEC_RANGE_FULL;
    Handle h;
    ASSERT_EQ(DvbsubtPageSetColourSpace(h.h, c.matrix, c.range), 0);
    const std::vector<Ycc> codes = CornerCodes(*c.m, full);
    const std::vector<uint8_t> pal = h.Show(PageWith(codes));
    ASSERT_EQ(pal.size(), 1024u);
    EXPECT_EQ(h.page.u8Matrix, c.m->id) << c.matrix;
    EXPECT_EQ(h.page.u8Range, c.range) << c.matrix;
    for (size_t i = 0; i < codes.size(); ++i) {
      uint8_t want[3];
      Decode(*c.m, full, codes[i], want);
      const uint8_t *got = &pal[(i + 1) * 4];
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got[k], want[k])
            << "matrix " << c.m->id << " range " << c.range << " corner " << i << " channel " << k;
        // And the corner is where it should be, within the code values' rounding.
        EXPECT_NEAR(got[k], kCorners[i][k] * 255, i == 0 && full ? 1.5 : 3.0)
            << "matrix " << c.m->id << " range " << c.range << " corner " << i << " channel " << k;
      }
      EXPECT_EQ(got[3], 255) << i;  // T 0: opaque
    }
  }
}

TEST_F(DvbPageColour, ChoicesDifferWhereTheyShould) {
  // One limited-range BT.709 red through each choice: only BT.709 limited
  // gives it back saturated; full range reads the same codes darker.
  const Ycc red709 = Encode(kBt709, false, 1, 0, 0);
  std::vector<std::vector<uint8_t>> pals;
  const uint32_t choices[][2] = {{SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED},
                                 {SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED},
                                 {SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_LIMITED},
                                 {SUBDEC_MATRIX_BT709, SUBDEC_RANGE_FULL}};
  for (const auto &c : choices) {
    Handle h;
    ASSERT_EQ(DvbsubtPageSetColourSpace(h.h, c[0], c[1]), 0);
    pals.push_back(h.Show(PageWith({red709})));
  }
  for (size_t i = 0; i < pals.size(); ++i)
    for (size_t j = i + 1; j < pals.size(); ++j)
      EXPECT_NE(memcmp(&pals[i][4], &pals[j][4], 3), 0) << i << " " << j;
  EXPECT_EQ(pals[1][4], 255);
  EXPECT_LE(pals[1][5], 1);
  EXPECT_LE(pals[1][6], 1);
  EXPECT_LT(pals[3][4], 240);  // full range: 235 is no longer the top
}

TEST_F(DvbPageColour, HeldClutsConvertAgainAndTheChoiceOutlivesAReset) {
  const std::vector<Ycc> codes = CornerCodes(kBt709, false);
  Handle h;
  const std::vector<uint8_t> first = h.Show(PageWith(codes));
  ASSERT_EQ(first.size(), 1024u);
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT601);
  EXPECT_EQ(h.page.u8Range, SUBDEC_RANGE_LIMITED);

  // The choice changes between pages: the held CLUT is converted again and
  // the next page (no CLUT segment of its own) shows the new colours.
  ASSERT_EQ(DvbsubtPageSetColourSpace(h.h, SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED), 0);
  const std::vector<uint8_t> again = h.Show(PageWith({}, 0, 1));
  ASSERT_EQ(again.size(), 1024u);
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT709);
  EXPECT_EQ(h.page.bChanged, 1);
  for (size_t i = 0; i < codes.size(); ++i) {
    uint8_t want[3];
    Decode(kBt709, false, codes[i], want);
    EXPECT_EQ(memcmp(&again[(i + 1) * 4], want, 3), 0) << "corner " << i;
  }
  // Entries the segment never named keep the default table's colours, and
  // entry 0 of the 4-bit default (transparent) too.
  EXPECT_EQ(memcmp(&again[9 * 4], &first[9 * 4], 1024 - 9 * 4), 0);
  EXPECT_EQ(memcmp(&again[0], &first[0], 4), 0);

  // Kept by a reset: a new CLUT after it is converted with BT.709.
  ASSERT_EQ(DvbsubtPageReset(h.h), 0);
  const std::vector<uint8_t> afterReset = h.Show(PageWith(codes));
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT709);
  EXPECT_EQ(afterReset, again);

  // And back to automatic: the first colours again, byte for byte.
  ASSERT_EQ(DvbsubtPageSetColourSpace(h.h, SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED), 0);
  EXPECT_EQ(h.Show(PageWith({}, 0, 1)), first);
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT601);
}

TEST_F(DvbPageColour, DefaultTablesAreTheSameUnderEveryChoice) {
  // The region names CLUT 7, which no segment sends: the default tables.
  Handle plain;
  const std::vector<uint8_t> want = plain.Show(PageWith({}, 1, 0, 0, 7));
  ASSERT_EQ(want.size(), 1024u);
  EXPECT_EQ(want[1 * 4 + 0], 255);  // entry 1 of the 4-bit default: red
  Handle h;
  ASSERT_EQ(DvbsubtPageSetColourSpace(h.h, SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_FULL), 0);
  EXPECT_EQ(h.Show(PageWith({}, 1, 0, 0, 7)), want);
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT2020);
  EXPECT_EQ(h.page.u8Range, SUBDEC_RANGE_FULL);
}

// Every entry of a CLUT against host/ycbcr.h's formula, through the tables
// (automatic) and the formula itself (BT.709), in the 2-, 4- and 8-bit
// tables: greys of every kind, one colour at several transparencies in a
// row (the steps of an edge), a colour again after others, neighbours that
// differ in one component only, Y 0 among them, Cr or Cb alone at 128, the
// clamps; entries in the short (reduced) form and for several tables or
// none between those for the 8-bit table alone, ids named twice, ids too
// large for a table, and an entry cut off at the segment's end.
TEST_F(DvbPageColour, EveryEntryIsTheFormulasColourWhateverItsNeighbours) {
  struct Entry {
    uint8_t flags;         // 0x80 2-bit, 0x40 4-bit, 0x20 8-bit table; 0x01 full range
    uint8_t y, cr, cb, t;  // short form: y % 4, cr % 16, cb % 16, t % 64 are 0
  };
  const Entry entries[] = {
      {0x21, 16, 128, 128, 0},   {0x21, 16, 128, 128, 64},  {0x21, 16, 128, 128, 255},
      {0x21, 235, 128, 128, 0},  {0x21, 128, 128, 128, 17}, {0x21, 1, 128, 128, 0},
      {0x21, 255, 128, 128, 0},  {0x21, 81, 90, 240, 0},    {0x21, 81, 90, 240, 100},
      {0x21, 81, 90, 240, 200},  {0x21, 0, 90, 240, 0},     {0x21, 81, 90, 240, 50},
      {0x21, 0, 128, 128, 0},    {0x21, 0, 0, 0, 255},      {0x21, 16, 128, 128, 0},
      {0x21, 145, 128, 54, 0},   {0x21, 145, 54, 128, 0},   {0x21, 145, 54, 129, 0},
      {0x21, 145, 55, 129, 0},   {0x21, 146, 55, 129, 0},   {0x21, 128, 127, 128, 0},
      {0x21, 128, 128, 129, 0},  {0x21, 255, 255, 0, 0},    {0x21, 1, 0, 255, 0},
      {0x21, 255, 0, 0, 0},      {0x21, 1, 255, 255, 30},   {0x21, 81, 90, 240, 0},
      {0x20, 80, 96, 240, 0},    {0x20, 80, 96, 240, 192},  {0x21, 80, 96, 240, 7},
      {0x20, 128, 128, 128, 64}, {0x20, 0, 128, 128, 0},    {0x20, 252, 240, 16, 0},
      {0x21, 128, 128, 128, 64}, {0xE1, 200, 100, 50, 0},   {0xE1, 200, 100, 50, 9},
      {0xE1, 60, 200, 70, 0},    {0x41, 61, 200, 70, 0},    {0xC1, 62, 200, 70, 0},
      {0xA1, 63, 200, 70, 0},    {0x81, 64, 200, 70, 0},    {0x1F, 65, 200, 70, 0},
      {0x01, 66, 128, 128, 0},   {0xC0, 120, 64, 32, 0},    {0x60, 124, 64, 32, 128},
      {0x21, 40, 128, 128, 0},   {0x21, 41, 128, 128, 0},   {0xE1, 42, 128, 128, 0},
  };
  constexpr size_t kCount = sizeof entries / sizeof entries[0];
  // Ids in no order, the last ones small for the 2- and 4-bit tables (2 and
  // 16 are named twice, 4 and 16 each just past one table's size).
  const uint8_t kLast[] = {2, 9, 16, 4, 3, 30, 37, 44, 51, 2, 16, 79};
  auto idOf = [&kLast](size_t i) {
    return static_cast<uint8_t>(i < 36 ? i * 37 + 5 : kLast[i - 36]);
  };
  Payload p;
  std::vector<PageEntry> list;
  for (uint8_t d = 1; d <= 3; ++d) {  // a region of each depth on CLUT 1
    RegionSpec r = Small(d, 1);
    r.depthCode = d;
    p.Region(r);
    list.push_back({d, 0, static_cast<uint16_t>(d * 8)});
  }
  Payload page;
  page.Page(5, 2, list);
  Bytes clut = {1, 0};
  for (size_t i = 0; i < kCount; ++i) {
    const Entry &e = entries[i];
    if ((e.flags & 1) == 0) {
      const uint32_t cr = e.cr >> 4, cb = e.cb >> 4;
      clut.insert(clut.end(), {idOf(i), e.flags, static_cast<uint8_t>(e.y | cr >> 2),
                               static_cast<uint8_t>((cr & 3) << 6 | cb << 2 | e.t >> 6)});
    } else {
      clut.insert(clut.end(), {idOf(i), e.flags, e.y, e.cr, e.cb, e.t});
    }
  }
  clut.insert(clut.end(), {7, 0x21, 99, 99, 99});  // cut off: 5 of its 6 bytes
  Bytes payload = page.NoEnd();
  const Bytes regions = p.NoEnd();
  payload.insert(payload.end(), regions.begin(), regions.end());
  Payload rest;
  rest.Seg(0x12, clut);
  Obj(rest, 1, 3);
  const Bytes tail = rest.End().NoEnd();
  payload.insert(payload.end(), tail.begin(), tail.end());
  // The default tables, from a page whose regions name a CLUT never sent.
  Payload none;
  none.Page(5, 2, list);
  for (uint8_t d = 1; d <= 3; ++d) {
    RegionSpec r = Small(d, 1);
    r.depthCode = d;
    r.clutId = 9;
    none.Region(r);
  }
  Obj(none, 1, 3);
  const Bytes defaults = none.End().NoEnd();

  for (uint32_t matrix : {SUBDEC_MATRIX_AUTO, SUBDEC_MATRIX_BT709}) {
    DvbsubtPageHandle *h = nullptr;
    ASSERT_EQ(DvbsubtPageCreate(1, 1, &h), 0);
    ASSERT_EQ(DvbsubtPageSetColourSpace(h, matrix, SUBDEC_RANGE_LIMITED), 0);
    DvbsubtPage out = {};
    // The three regions shown, each with its table: 0 2-bit, 1 4-bit, 2 8-bit.
    auto show = [&](const Bytes &b) {
      return DvbsubtPageDecode(h, b.data(), static_cast<uint32_t>(b.size()), 0, &out) ==
                 SUBDEC_RESULT_OUTPUT &&
             out.u32RegionNum == 3;
    };
    auto table = [](const DvbsubtPageRegion &r) {
      return r.u8Depth == 2 ? 0 : r.u8Depth == 4 ? 1 : 2;
    };
    std::vector<uint8_t> want[3];
    ASSERT_TRUE(show(defaults));
    for (uint32_t i = 0; i < 3; ++i) {
      const DvbsubtPageRegion &r = out.pstRegion[i];
      want[table(r)].assign(r.pu8Palette, r.pu8Palette + 1024);
    }
    const subdec::YcbcrCoeffs &c = subdec::YcbcrCoeffsFor(
        matrix == SUBDEC_MATRIX_AUTO ? SUBDEC_MATRIX_BT601 : matrix, SUBDEC_RANGE_LIMITED);
    for (size_t i = 0; i < kCount; ++i) {
      const Entry &e = entries[i];
      const uint32_t rgb = subdec::YcbcrToRgb(c, e.y, e.cr, e.cb);
      const uint8_t colour[4] = {static_cast<uint8_t>(e.y == 0 ? 0 : rgb >> 16),
                                 static_cast<uint8_t>(e.y == 0 ? 0 : rgb >> 8),
                                 static_cast<uint8_t>(e.y == 0 ? 0 : rgb),
                                 static_cast<uint8_t>(e.y == 0 ? 0 : 255 - e.t)};
      const uint8_t id = idOf(i);
      if ((e.flags & 0x80) != 0 && id < 4) memcpy(&want[0][id * 4u], colour, 4);
      if ((e.flags & 0x40) != 0 && id < 16) memcpy(&want[1][id * 4u], colour, 4);
      if ((e.flags & 0x20) != 0) memcpy(&want[2][id * 4u], colour, 4);
    }
    // Twice: the second time (a mode change) into the slot the first left.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(show(payload)) << "pass " << pass;
      for (uint32_t i = 0; i < 3; ++i) {
        const DvbsubtPageRegion &r = out.pstRegion[i];
        const std::vector<uint8_t> &w = want[table(r)];
        for (uint32_t k = 0; k < 256; ++k)
          EXPECT_EQ(memcmp(&r.pu8Palette[k * 4], &w[k * 4], 4), 0)
              << "matrix " << matrix << " pass " << pass << " depth " << int(r.u8Depth) << " entry "
              << k << ": got " << int(r.pu8Palette[k * 4]) << " " << int(r.pu8Palette[k * 4 + 1])
              << " " << int(r.pu8Palette[k * 4 + 2]) << " " << int(r.pu8Palette[k * 4 + 3]);
      }
    }
    DvbsubtPageDelete(h);
  }
}

TEST_F(DvbPageColour, UnknownChoicesAreRefusedAndChangeNothing) {
  Handle h;
  struct Case {
    DvbsubtPageHandle *handle;
    uint32_t matrix, range;
  } cases[] = {{nullptr, SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED},
               {h.h, 4, SUBDEC_RANGE_LIMITED},
               {h.h, SUBDEC_MATRIX_BT709, 2},
               {h.h, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const Case &c : cases) {
    rec::Reset();
    EXPECT_EQ(DvbsubtPageSetColourSpace(c.handle, c.matrix, c.range), SUBDEC_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(rec::Lines().size(), 1u) << rec::Dump();
  }
  Handle plain;
  const std::vector<Ycc> codes = CornerCodes(kBt709, false);
  EXPECT_EQ(h.Show(PageWith(codes)), plain.Show(PageWith(codes)));
  EXPECT_EQ(h.page.u8Matrix, SUBDEC_MATRIX_BT601);
  EXPECT_EQ(h.page.u8Range, SUBDEC_RANGE_LIMITED);
}

}  // namespace
