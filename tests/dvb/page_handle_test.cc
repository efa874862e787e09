// SPDX-License-Identifier: BSD-2-Clause
// The page-keeping DVB handle: state kept across payloads, the page output,
// bad input, the memory cap, allocation failures and two handles on two
// threads. Payloads come from the segment builder.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "dvb_builder.h"
#include "subdec/dvb_page.h"
#include "subdec/result.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// A copy of one output region, so it outlives the next call.
struct Region {
  DvbsubtPageRegion r;
  std::vector<uint8_t> px;
  std::vector<uint8_t> pal;
  uint8_t Pixel(uint32_t x, uint32_t y) const { return px[y * r.u16Width + x]; }
  const uint8_t *Rgba(uint32_t x, uint32_t y) const { return &pal[Pixel(x, y) * 4u]; }
};

struct Shown {
  int32_t rc = 0;
  DvbsubtPage page = {};
  std::vector<Region> regions;
  const Region *Find(uint8_t id) const {
    for (const Region &r : regions)
      if (r.r.u8RegionId == id) return &r;
    return nullptr;
  }
};

class Handle {
 public:
  explicit Handle(uint16_t page = 1, uint16_t ancillary = 1) {
    const int32_t rc = DvbsubtPageCreate(page, ancillary, &h_);
    EXPECT_EQ(rc, h_ != nullptr ? 0 : SUBDEC_RESULT_NO_MEMORY);
  }
  ~Handle() { DvbsubtPageDelete(h_); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  DvbsubtPageHandle *get() const { return h_; }

  Shown Decode(const Bytes &payload, int64_t pts = 0) {
    Shown s;
    s.rc =
        DvbsubtPageDecode(h_, payload.data(), static_cast<uint32_t>(payload.size()), pts, &s.page);
    if (s.rc != 1) return s;
    for (uint32_t i = 0; i < s.page.u32RegionNum; ++i) {
      Region c;
      c.r = s.page.pstRegion[i];
      for (uint32_t y = 0; y < c.r.u16Height; ++y)
        c.px.insert(c.px.end(), c.r.pu8Pixels + y * c.r.u16Stride,
                    c.r.pu8Pixels + y * c.r.u16Stride + c.r.u16Width);
      c.pal.assign(c.r.pu8Palette, c.r.pu8Palette + 1024);
      s.regions.push_back(c);
    }
    return s;
  }

 private:
  DvbsubtPageHandle *h_ = nullptr;
};

// Page of two regions (ids 1 and 2, objects 1 and 2) in acquisition state.
Bytes FullPage(uint8_t v1, uint8_t v2, uint8_t pageVersion = 0, uint8_t state = 1) {
  Payload p;
  p.Page(5, state, {{1, 100, 400}, {2, 100, 420}}, pageVersion)
      .Region(Small(1, 1))
      .Region(Small(2, 2))
      .Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}});
  Obj(p, 1, v1);
  Obj(p, 2, v2);
  return p.End().NoEnd();
}

bool AllPixels(const Region &r, uint8_t v) {
  for (uint8_t p : r.px)
    if (p != v) return false;
  return true;
}

class DvbPageHandle : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(DvbPageHandle, FullPageGivesEveryRegionWithItsPlaceAndPalette) {
  Handle h;
  const Shown s = h.Decode(FullPage(3, 5), 90000);
  ASSERT_EQ(s.rc, 1) << rec::Dump();
  EXPECT_EQ(s.page.s64Pts, 90000);
  EXPECT_EQ(s.page.u32TimeOutMs, 5000u);
  EXPECT_EQ(s.page.u16DisplayWidth, 720);
  EXPECT_EQ(s.page.u16DisplayHeight, 576);
  EXPECT_EQ(s.page.bChanged, 1);
  ASSERT_EQ(s.regions.size(), 2u);
  const Region &a = s.regions[0];
  EXPECT_EQ(a.r.u16X, 100);
  EXPECT_EQ(a.r.u16Y, 400);
  EXPECT_EQ(a.r.u16Width, 8);
  EXPECT_EQ(a.r.u16Height, 4);
  EXPECT_EQ(a.r.u16Stride, 8);
  EXPECT_EQ(a.r.u8Depth, 4);
  EXPECT_TRUE(AllPixels(a, 3));
  EXPECT_TRUE(AllPixels(s.regions[1], 5));
  // Entry 3 from the CLUT: BT.601 white, opaque (alpha = 255 - T).
  const uint8_t white[4] = {255, 255, 255, 255};
  EXPECT_EQ(memcmp(a.Rgba(0, 0), white, 4), 0);
  // Entry 5 kept from the default 4-bit table (magenta), alpha 255 - T = 255;
  // entry 0 of the default table is transparent.
  const uint8_t magenta[4] = {255, 0, 255, 255};
  EXPECT_EQ(memcmp(s.regions[1].Rgba(0, 0), magenta, 4), 0);
  EXPECT_EQ(s.regions[1].pal[3], 0);
}

// After FullPage: only region 2 again (new version, filled with 9), its
// object 2 placed at x, y.
Payload RefillRegion2(uint16_t x = 0, uint16_t y = 0) {
  Payload p;
  RegionSpec r2 = Small(2, 2, 1);
  r2.fill = true;
  r2.code4 = 9;
  r2.objects = {{2, 0, x, y}};
  p.Page(5, 0, {{1, 100, 400}, {2, 100, 420}}, 1).Region(r2);
  return p;
}

TEST_F(DvbPageHandle, NormalCaseUpdatesOneRegionOfTwo) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  // Only region 2 is sent again (new version, filled), with a new object.
  Payload p = RefillRegion2();
  Obj(p, 2, 7, 4);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.rc, 1) << rec::Dump();
  ASSERT_EQ(s.regions.size(), 2u);
  EXPECT_TRUE(AllPixels(*s.Find(1), 3));  // kept from the first payload
  const Region &b = *s.Find(2);
  EXPECT_EQ(b.Pixel(0, 0), 7);
  EXPECT_EQ(b.Pixel(3, 3), 7);
  EXPECT_EQ(b.Pixel(4, 0), 9);  // the fill where the new object did not reach
  EXPECT_EQ(s.page.bChanged, 1);
}

// A filled region's fill is written around what its object wrote: before
// the object's x, past each line's end, on lines a field left or never
// reached after a damaged byte or a line past the right edge (the field
// ends there). 9: the fill, 7: the object.
TEST_F(DvbPageHandle, FillStaysWhereTheObjectDidNotWrite) {
  const Bytes line8 = Line4(7, 8);
  Bytes twoLines = line8;
  twoLines.insert(twoLines.end(), line8.begin(), line8.end());
  Bytes damaged = Line4(7, 4);
  damaged.push_back(0x42);  // no data type: the field ends here
  damaged.insert(damaged.end(), line8.begin(), line8.end());
  struct Case {
    const char *name;
    uint16_t x, y;
    Bytes top, bottom;
    const char *rows[4];
  } cases[] = {
      {"inside", 2, 1, Line4(7, 3), Line4(7, 5), {"99999999", "99777999", "99777779", "99999999"}},
      {"damaged top field",
       0,
       0,
       damaged,
       twoLines,
       {"77779999", "77777777", "99999999", "77777777"}},
      {"empty bottom field",
       0,
       0,
       twoLines,
       {0xF0},
       {"77777777", "99999999", "77777777", "99999999"}},
      {"past the right edge",
       5,
       0,
       twoLines,
       twoLines,
       {"99999777", "99999777", "99999999", "99999999"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
    Payload p = RefillRegion2(c.x, c.y);
    p.Object(2, c.top, c.bottom);
    const Shown s = h.Decode(p.End().NoEnd());
    ASSERT_EQ(s.rc, 1) << rec::Dump();
    const Region &b = *s.Find(2);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(b.Pixel(x, y), c.rows[y][x] - '0') << "x " << x << " y " << y;
      }
    }
  }
}

TEST_F(DvbPageHandle, ObjectRedrawnInPlace) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  // The same page and regions; object 1 comes again, 4 pixels wide: it is
  // drawn over the kept pixels, the rest of the region stays.
  Payload p;
  p.Page(5, 0, {{1, 100, 400}, {2, 100, 420}}, 1);
  Obj(p, 1, 6, 4, 1);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.rc, 1);
  const Region &a = *s.Find(1);
  EXPECT_EQ(a.Pixel(0, 1), 6);
  EXPECT_EQ(a.Pixel(3, 2), 6);
  EXPECT_EQ(a.Pixel(4, 1), 3);
  EXPECT_TRUE(AllPixels(*s.Find(2), 5));
}

TEST_F(DvbPageHandle, AcquisitionPointAfterMissedPayloads) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5, 0)).rc, 1);
  // Updates of versions 1 and 2 are lost; the next acquisition point sends the
  // whole page again (new region versions, filled) and must come out whole.
  Payload p;
  RegionSpec r1 = Small(1, 1, 3), r2 = Small(2, 2, 3);
  r1.fill = r2.fill = true;
  p.Page(5, 1, {{1, 100, 400}, {2, 100, 420}}, 3).Region(r1).Region(r2);
  p.Clut(1, 2, {{3, 0x40, 16, 128, 128, 0}});
  Obj(p, 1, 2, 8, 3);
  Obj(p, 2, 4, 2, 3);
  const Bytes acquisition = p.End().NoEnd();
  const Shown s = h.Decode(acquisition);
  Handle fresh;
  const Shown f = fresh.Decode(acquisition);
  ASSERT_EQ(s.rc, 1);
  ASSERT_EQ(f.rc, 1);
  ASSERT_EQ(s.regions.size(), f.regions.size());
  for (size_t i = 0; i < s.regions.size(); ++i) {
    EXPECT_EQ(s.regions[i].px, f.regions[i].px) << i;
    EXPECT_EQ(s.regions[i].pal, f.regions[i].pal) << i;
  }
  EXPECT_EQ(s.Find(2)->Pixel(2, 0), 0);  // the fill, not the old 5
}

TEST_F(DvbPageHandle, ModeChangeDiscardsEverything) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  // A mode change that lists region 1 without sending it: nothing is left.
  Payload p;
  p.Page(5, 2, {{1, 100, 400}}, 1);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.rc, 1);
  EXPECT_EQ(s.page.u32RegionNum, 0u);
  EXPECT_EQ(s.page.pstRegion, nullptr);
  EXPECT_EQ(s.page.bChanged, 1);
  // CLUT 1 went too: a region on it now shows the default table.
  Payload q;
  q.Page(5, 0, {{1, 0, 0}}, 2).Region(Small(1, 1));
  Obj(q, 1, 3);
  const Shown t = h.Decode(q.End().NoEnd());
  ASSERT_EQ(t.regions.size(), 1u);
  const uint8_t defaultYellow[4] = {255, 255, 0, 255};
  EXPECT_EQ(memcmp(t.regions[0].Rgba(0, 0), defaultYellow, 4), 0);
}

TEST_F(DvbPageHandle, ClutVersionChangeRecoloursKeptPixels) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  Payload p;
  p.Page(5, 0, {{1, 100, 400}, {2, 100, 420}}, 1).Clut(1, 1, {{3, 0x40, 16, 128, 128, 0}});
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.rc, 1);
  EXPECT_EQ(s.page.bChanged, 1);
  const Region &a = *s.Find(1);
  EXPECT_TRUE(AllPixels(a, 3));
  const uint8_t black[4] = {0, 0, 0, 255};
  EXPECT_EQ(memcmp(a.Rgba(0, 0), black, 4), 0);
  // The same version again changes nothing.
  const Shown again = h.Decode(p.End().NoEnd());
  EXPECT_EQ(again.page.bChanged, 0);
}

TEST_F(DvbPageHandle, PageTimeOutGivesAnEmptyPage) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5), 0).rc, 1);  // time-out 5 s
  Payload other;
  other.Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}});  // no page composition
  const Bytes noPage = other.NoEnd();
  EXPECT_EQ(h.Decode(noPage, 4 * 90000).rc, 0);
  const Shown s = h.Decode(noPage, 5 * 90000);
  ASSERT_EQ(s.rc, 1);
  EXPECT_EQ(s.page.bTimedOut, 1);
  EXPECT_EQ(s.page.u32RegionNum, 0u);
  EXPECT_EQ(s.page.s64Pts, 5 * 90000);
  EXPECT_EQ(h.Decode(noPage, 9 * 90000).rc, 0);  // once only
  // Without time stamps the handle cannot tell.
  Handle u;
  ASSERT_EQ(u.Decode(FullPage(3, 5), DVBSUBT_PAGE_NO_PTS).rc, 1);
  EXPECT_EQ(u.Decode(noPage, 100 * 90000).rc, 0);
}

TEST_F(DvbPageHandle, AncillaryPageObjectsAndCluts) {
  Handle h(1, 5);
  Payload p;
  p.Page(5, 1, {{1, 0, 0}}).Region(Small(1, 1));
  p.PageId(5).Clut(1, 0, {{3, 0x40, 16, 128, 128, 0}});
  Obj(p, 1, 3);
  p.PageId(6);  // another service's object of the same id is not drawn
  Obj(p, 1, 9);
  p.PageId(1).End();
  const Shown s = h.Decode(p.NoEnd());
  ASSERT_EQ(s.regions.size(), 1u);
  EXPECT_TRUE(AllPixels(s.regions[0], 3));
  const uint8_t black[4] = {0, 0, 0, 255};
  EXPECT_EQ(memcmp(s.regions[0].Rgba(0, 0), black, 4), 0);
}

TEST_F(DvbPageHandle, TwoServicesOnOnePidApart) {
  // Both services use region 1 and object 1, each with its own size and pixels.
  Payload p;
  for (const uint16_t page : {uint16_t{1}, uint16_t{2}}) {
    RegionSpec r = Small(1, 1);
    r.width = static_cast<uint16_t>(8 * page);
    p.PageId(page).Page(5, 1, {{1, static_cast<uint16_t>(10 * page), 0}}).Region(r);
    Obj(p, 1, static_cast<uint8_t>(page), 8 * page);
    p.End();
  }
  const Bytes payload = p.NoEnd();
  for (const uint16_t page : {uint16_t{1}, uint16_t{2}}) {
    Handle h(page, page);
    const Shown s = h.Decode(payload);
    ASSERT_EQ(s.regions.size(), 1u) << page;
    EXPECT_EQ(s.regions[0].r.u16X, 10 * page);
    EXPECT_EQ(s.regions[0].r.u16Width, 8 * page);
    EXPECT_TRUE(AllPixels(s.regions[0], static_cast<uint8_t>(page))) << page;
  }
}

TEST_F(DvbPageHandle, ClearingPageIsAnEmptyPage) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  Payload p;
  p.Page(5, 0, {}, 1);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.rc, 1);
  EXPECT_EQ(s.page.u32RegionNum, 0u);
  EXPECT_EQ(s.page.bChanged, 1);
  EXPECT_EQ(s.page.bTimedOut, 0);
  // A second clearing page changes nothing on screen.
  Payload q;
  q.Page(5, 0, {}, 2);
  EXPECT_EQ(h.Decode(q.End().NoEnd()).page.bChanged, 0);
}

TEST_F(DvbPageHandle, RegionNeverDrawnIsNotShownAndResetForgets) {
  Handle h;
  Payload p;
  RegionSpec empty = Small(2, 9);
  empty.objects.clear();
  p.Page(5, 1, {{1, 0, 0}, {2, 0, 10}}).Region(Small(1, 1)).Region(empty);
  Obj(p, 1, 3);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.regions.size(), 1u);
  EXPECT_EQ(s.regions[0].r.u8RegionId, 1);
  ASSERT_EQ(DvbsubtPageReset(h.get()), 0);
  Payload q;
  q.Page(5, 0, {{1, 0, 0}});
  EXPECT_EQ(h.Decode(q.End().NoEnd()).page.u32RegionNum, 0u);
}

TEST_F(DvbPageHandle, ColoursConvertWithBt601) {
  struct Case {
    uint8_t y, cr, cb, t;
    uint8_t rgba[4];
  };
  const Case cases[] = {
      {235, 128, 128, 0, {255, 255, 255, 255}},
      {16, 128, 128, 0, {0, 0, 0, 255}},
      {81, 240, 90, 0, {254, 0, 0, 255}},
      {145, 34, 54, 0, {0, 255, 1, 255}},
      {41, 110, 240, 0, {0, 0, 255, 255}},
      {126, 128, 128, 128, {128, 128, 128, 127}},
      {0, 200, 30, 0, {0, 0, 0, 0}},  // Y 0: fully transparent
  };
  for (const Case &c : cases) {
    Handle h;
    Payload p;
    p.Page(5, 1, {{1, 0, 0}}).Region(Small(1, 1)).Clut(1, 0, {{3, 0x40, c.y, c.cr, c.cb, c.t}});
    Obj(p, 1, 3);
    const Shown s = h.Decode(p.End().NoEnd());
    ASSERT_EQ(s.regions.size(), 1u);
    const uint8_t *e = s.regions[0].Rgba(0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i], c.rgba[i]) << int(c.y) << " channel " << i;
  }
}

// A CLUT that comes again in a new epoch finds its tables made; the tables
// must still be the ones the segment gives, whatever came between.
TEST_F(DvbPageHandle, ClutAgainAfterAModeChangeIsTheSameClut) {
  struct Step {
    uint8_t state;    // page state: 2 mode change, 0 normal case
    uint8_t clutId;   // the region's CLUT, and the one sent
    uint8_t version;  // of the CLUT
    uint8_t y, cr, cb;
    uint8_t entry;  // the entry sent, 3 or 4 (the pixels are 3)
    uint8_t rgba[4];
  };
  const Step steps[] = {
      {2, 1, 0, 235, 128, 128, 3, {255, 255, 255, 255}},
      {2, 1, 0, 235, 128, 128, 3, {255, 255, 255, 255}},  // the same CLUT again
      {0, 1, 1, 16, 128, 128, 3, {0, 0, 0, 255}},         // a new version over it
      {2, 1, 0, 235, 128, 128, 3, {255, 255, 255, 255}},  // and the first again
      {2, 2, 0, 81, 240, 90, 3, {254, 0, 0, 255}},        // another id in the same slot
      {2, 1, 0, 235, 128, 128, 3, {255, 255, 255, 255}},
      {2, 1, 0, 16, 128, 128, 3, {0, 0, 0, 255}},      // other entry values
      {2, 1, 0, 16, 128, 128, 4, {255, 255, 0, 255}},  // entry 3 left at its default
  };
  Handle h;
  uint8_t pageVersion = 0;
  for (const Step &c : steps) {
    RegionSpec r = Small(1, 1);
    r.clutId = c.clutId;
    Payload p;
    p.Page(5, c.state, {{1, 0, 0}}, pageVersion++)
        .Region(r)
        .Clut(c.clutId, c.version, {{c.entry, 0x40, c.y, c.cr, c.cb, 0}});
    Obj(p, 1, 3);
    const Shown s = h.Decode(p.End().NoEnd());
    ASSERT_EQ(s.regions.size(), 1u);
    const uint8_t *e = s.regions[0].Rgba(0, 0);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(e[i], c.rgba[i]) << "step " << (&c - steps) << " channel " << i;
  }
}

// ---------------------------------------------------------------- bad input

int Lines(int level, const std::string &part) {
  int n = 0;
  for (const rec::LogLine &l : rec::Lines())
    n += l.level == level && l.text.find(part) != std::string::npos;
  return n;
}

TEST_F(DvbPageHandle, BadInputIsSkippedWithALogLineAndTheHandleGoesOn) {
  struct Case {
    const char *name;
    Bytes payload;
    int level;
    const char *line;
  };
  auto page = [](const RegionSpec &r, uint16_t x = 0, uint16_t y = 0) {
    Payload p;
    p.Page(5, 1, {{r.id, x, y}}).Region(r);
    Obj(p, r.objects.empty() ? 1 : r.objects[0].id, 3);
    return p;
  };
  RegionSpec wide = Small(1, 1);
  wide.width = 721;
  RegionSpec outside = Small(1, 1);
  outside.objects = {{1, 0, 6, 2}};
  RegionSpec depth = Small(1, 1);
  depth.depthCode = 5;
  Payload cut = page(Small(1, 1));
  Bytes cutBytes = cut.NoEnd();
  cutBytes.resize(cutBytes.size() - 3);
  Payload display;
  display.Seg(0x14, {0x00, 0xFF, 0xFF, 0x04, 0x37});
  Payload lying;
  lying.Page(5, 1, {{1, 0, 0}}).Region(Small(1, 1));
  lying.Seg(0x13, {0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x11, 0x33});
  const Case cases[] = {
      {"region wider than the display", page(wide).NoEnd(), 2, "refused: display is 720x576"},
      {"object partly outside its region", page(outside).NoEnd(), 3,
       "top field stopped on line 2: past region 1"},
      {"unknown depth", page(depth).NoEnd(), 3, "depth code 5 refused"},
      {"segment cut off", cutBytes, 3, "cut off at the payload's end"},
      {"no sync byte", {0x0F, 0x10, 0x00, 0x01, 0x00, 0x00, 0x42}, 2, "is no sync byte"},
      {"display too large", display.NoEnd(), 2, "display of 65536x1080 refused"},
      {"object field lengths lie", lying.NoEnd(), 3, "pass the segment's"},
  };
  for (const Case &c : cases) {
    rec::Reset();
    Handle h;
    h.Decode(c.payload);
    EXPECT_EQ(Lines(c.level, c.line), 1) << c.name << "\n" << rec::Dump();
    // Still usable: a sound page (a new epoch) decodes as on a fresh handle.
    const Shown s = h.Decode(FullPage(3, 5, 9, 2));
    ASSERT_EQ(s.regions.size(), 2u) << c.name;
    EXPECT_TRUE(AllPixels(s.regions[0], 3)) << c.name;
  }
}

TEST_F(DvbPageHandle, ObjectOutsideItsRegionStaysInside) {
  Handle h;
  RegionSpec r = Small(1, 1);
  r.objects = {{1, 0, 6, 2}};  // 8 x 4 object at 6,2 of an 8 x 4 region
  Payload p;
  p.Page(5, 1, {{1, 0, 0}}).Region(r);
  Obj(p, 1, 3);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.regions.size(), 1u);
  const Region &a = s.regions[0];
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(a.Pixel(x, y), x >= 6 && y >= 2 ? 3 : 0);
}

TEST_F(DvbPageHandle, RegionRedefinedWithAnotherSize) {
  Handle h;
  ASSERT_EQ(h.Decode(FullPage(3, 5)).rc, 1);
  Payload p;
  RegionSpec r = Small(1, 1, 1);
  r.width = 16;
  r.depthCode = 3;
  p.Page(5, 0, {{1, 100, 400}, {2, 100, 420}}, 1).Region(r);
  Obj(p, 1, 3);
  const Shown s = h.Decode(p.End().NoEnd());
  EXPECT_EQ(Lines(3, "region 1 redefined from 8x4 depth 4 to 16x4 depth 8"), 1) << rec::Dump();
  const Region &a = *s.Find(1);
  EXPECT_EQ(a.r.u16Width, 16);
  EXPECT_EQ(a.r.u8Depth, 8);
  EXPECT_EQ(a.Pixel(0, 0), 0x33);  // 4-bit codes through the 4-to-8 map
  EXPECT_EQ(a.Pixel(8, 0), 0);
}

TEST_F(DvbPageHandle, RegionsAreCutAtTheDisplayEdge) {
  Handle h;
  Payload p;
  p.Page(5, 1, {{1, 716, 574}, {2, 720, 0}}).Region(Small(1, 1)).Region(Small(2, 2));
  Obj(p, 1, 3);
  Obj(p, 2, 3);
  const Shown s = h.Decode(p.End().NoEnd());
  ASSERT_EQ(s.regions.size(), 1u);  // region 2 lies wholly outside
  EXPECT_EQ(s.regions[0].r.u16Width, 4);
  EXPECT_EQ(s.regions[0].r.u16Height, 2);
  EXPECT_EQ(s.regions[0].r.u16Stride, 8);
  EXPECT_EQ(Lines(3, "lies outside the display"), 1);
}

TEST_F(DvbPageHandle, MemoryIsCappedAtTheDisplaysArea) {
  // 720 x 576 display: one full-screen region fits, a second is refused.
  Handle h;
  Payload p;
  RegionSpec big = Small(1, 1);
  big.width = 720;
  big.height = 576;
  RegionSpec more = big;
  more.id = 2;
  more.height = 1;
  p.Page(5, 1, {{1, 0, 0}, {2, 0, 0}}).Region(big).Region(more);
  Obj(p, 1, 3);
  h.Decode(p.End().NoEnd());
  EXPECT_EQ(Lines(2, "region 2 of 720x1 refused: region pixels would pass the display's 414720"), 1)
      << rec::Dump();
  // 64 regions are held, the 65th is refused.
  Handle k;
  Payload q;
  std::vector<PageEntry> list;
  for (int i = 0; i < 65; ++i) {
    RegionSpec r = Small(static_cast<uint8_t>(i), 1);
    r.width = r.height = 1;
    q.Region(r);
  }
  k.Decode(q.NoEnd());
  EXPECT_EQ(Lines(2, "region 64 refused: 64 regions held already"), 1);
}

TEST_F(DvbPageHandle, EverySlotIsTakenAgainAfterAModeChangeOrAReset) {
  // 64 regions on 16 CLUTs, all in one page; a 65th region and a 17th CLUT
  // are refused. Then the same after a mode change and after a reset: the
  // slots the handle had are found and taken again, and still no more.
  Handle h;
  for (int round = 0; round < 3; ++round) {
    rec::Reset();
    if (round == 2) {
      ASSERT_EQ(DvbsubtPageReset(h.get()), 0);
    }
    Payload p;
    std::vector<PageEntry> list;
    for (int i = 0; i < 64; ++i)
      list.push_back({static_cast<uint8_t>(i), static_cast<uint16_t>(i), static_cast<uint16_t>(i)});
    p.Page(5, 2, list, static_cast<uint8_t>(round));
    for (int i = 0; i < 65; ++i) {
      RegionSpec r = Small(static_cast<uint8_t>(i), 1);
      r.width = r.height = 1;
      r.clutId = static_cast<uint8_t>(i % 16);
      p.Region(r);
    }
    for (int c = 0; c < 17; ++c)
      p.Clut(static_cast<uint8_t>(c), 0,
             {{3, 0x40, static_cast<uint8_t>(20 + c * 10), 128, 128, 0}});
    Obj(p, 1, 3);
    const Shown s = h.Decode(p.End().NoEnd());
    ASSERT_EQ(s.rc, SUBDEC_RESULT_OUTPUT) << "round " << round;
    ASSERT_EQ(s.regions.size(), 64u) << "round " << round;
    EXPECT_EQ(Lines(2, "region 64 refused: 64 regions held already"), 1) << round;
    EXPECT_EQ(Lines(2, "CLUT 16 refused: 16 CLUTs held already"), 1) << round;
    Handle one;  // the colour of each CLUT's entry 3, from a handle of one region
    for (int i = 0; i < 64; ++i) {
      const Region *r = s.Find(static_cast<uint8_t>(i));
      ASSERT_NE(r, nullptr) << "round " << round << " region " << i;
      EXPECT_EQ(r->r.u16X, i);
      EXPECT_EQ(r->Pixel(0, 0), 3);
      const int c = i % 16;
      Payload q;
      RegionSpec only = Small(1, 1);
      only.width = only.height = 1;
      q.Page(5, 2, {{1, 0, 0}})
          .Region(only)
          .Clut(1, 0, {{3, 0x40, static_cast<uint8_t>(20 + c * 10), 128, 128, 0}});
      Obj(q, 1, 3);
      const Shown want = one.Decode(q.End().NoEnd());
      ASSERT_EQ(want.regions.size(), 1u);
      EXPECT_EQ(memcmp(r->Rgba(0, 0), want.regions[0].Rgba(0, 0), 4), 0)
          << "round " << round << " region " << i;
    }
  }
}

// ---------------------------------------------------------------- failures, threads

TEST_F(DvbPageHandle, EveryAllocationFailing) {
  std::vector<Bytes> stream = {FullPage(3, 5), FullPage(4, 6, 1)};
  int allocs = 0;
  {
    rec::Reset();
    Handle h;
    for (const Bytes &b : stream) h.Decode(b);
    allocs = rec::AllocCalls();
  }
  ASSERT_EQ(allocs, 3);  // the handle and two region buffers
  for (int n = 1; n <= allocs; ++n) {
    rec::Reset();
    rec::FailAllocAt(n);
    Handle h;
    if (n == 1) {
      EXPECT_EQ(h.get(), nullptr);
      EXPECT_EQ(Lines(2, "no memory for a handle"), 1);
      continue;
    }
    const Shown s = h.Decode(stream[0]);
    EXPECT_EQ(Lines(2, "no memory for"), 1) << n << rec::Dump();
    EXPECT_EQ(s.regions.size(), 1u) << n;  // the other region still shows
    // The refused region comes with the next version that sends it.
    RegionSpec r1 = Small(1, 1, 2), r2 = Small(2, 2, 2);
    Payload p;
    p.Page(5, 1, {{1, 100, 400}, {2, 100, 420}}, 2).Region(r1).Region(r2);
    Obj(p, 1, 3);
    Obj(p, 2, 5);
    EXPECT_EQ(h.Decode(p.End().NoEnd()).regions.size(), 2u) << n;
  }
  EXPECT_EQ(DvbsubtPageDecode(nullptr, nullptr, 0, 0, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  DvbsubtPageDelete(nullptr);
  EXPECT_EQ(DvbsubtPageReset(nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(DvbsubtPageCreate(1, 1, nullptr), SUBDEC_RESULT_BAD_ARGUMENT);
}

TEST(DvbPageThreads, TwoHandlesOnTwoThreads) {
  auto run = [](uint8_t v, std::vector<uint8_t> *last) {
    Handle h;
    for (int i = 0; i < 200; ++i) {
      const Shown s = h.Decode(FullPage(v, v, static_cast<uint8_t>(i & 15)), i * 9000);
      if (s.regions.size() == 2) *last = s.regions[1].px;
    }
  };
  std::vector<uint8_t> a, b;
  std::thread ta(run, 3, &a);
  std::thread tb(run, 7, &b);
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), 32u);
  ASSERT_EQ(b.size(), 32u);
  for (uint8_t p : a) EXPECT_EQ(p, 3);
  for (uint8_t p : b) EXPECT_EQ(p, 7);
}

}  // namespace
