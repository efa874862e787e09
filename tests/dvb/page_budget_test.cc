// SPDX-License-Identifier: BSD-2-Clause
// The page handle's work budget and memory cap on hostile payloads (the
// attacks of page_attacks.h at SD, HD and the largest display), what a call
// reports as changed, the buffers kept across reset, and an object drawn in
// several places looking as if each place had its own copy.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvb/page_handle.h"
#include "subdec/dvb_page.h"
#include "subdec/result.h"
#include "tests/dvb/dvb_builder.h"
#include "tests/dvb/page_attacks.h"
#include "tests/support/recording_host.h"

namespace {

using namespace dvbtest;

// The budget and cap the header states.
constexpr uint64_t kReadsPerByte = 7;
constexpr uint64_t kPixelsPerByte = 852;
constexpr uint64_t kDisplays = 3;
constexpr uint64_t kFixedBytes = sizeof(DvbsubtPageHandle);

struct Owned {
  DvbsubtPageHandle *h = nullptr;
  Owned(uint16_t page = 1, uint16_t ancillary = 1) {
    EXPECT_EQ(DvbsubtPageCreate(page, ancillary, &h), 0);
  }
  ~Owned() { DvbsubtPageDelete(h); }
  int32_t Decode(const Bytes &b, DvbsubtPage *page) {
    return DvbsubtPageDecode(h, b.data(), static_cast<uint32_t>(b.size()), 0, page);
  }
};

class DvbPageBudget : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  void TearDown() override { rec::WatchHeap(false); }
};

TEST_F(DvbPageBudget, HostilePayloadsStayWithinTheBudgetAndTheCap) {
  for (const Attack &a : Attacks()) {
    rec::Reset();
    rec::WatchHeap(true);
    uint64_t largest = 0;  // display area, the largest the stream asked for
    {
      Owned o;
      DvbsubtPage page;
      for (const Bytes &b : a.payloads) {
        o.Decode(b, &page);
        const uint64_t area = uint64_t(o.h->u16DisplayW) * o.h->u16DisplayH;
        if (area > largest) largest = area;
        const subdec::WorkMeter &m = subdec::dvb::PageMeter(*o.h);
        EXPECT_LE(m.u64BytesRead, kReadsPerByte * b.size()) << a.name;
        EXPECT_LE(m.u64PixelsWritten, kPixelsPerByte * b.size() + kDisplays * area) << a.name;
        EXPECT_GT(m.u64Segments, 0u) << a.name;
      }
    }
    const uint64_t cap = kFixedBytes + 2 * largest;
    EXPECT_LE(rec::HeapPeak(), cap) << a.name;
    rec::WatchHeap(false);
  }
}

// A budget that could not fail would prove nothing: the object placed 64 x 64
// times reads its bytes once, and a region filled 4,000 times is written once.
TEST_F(DvbPageBudget, SharedObjectIsDecodedOnceAndHiddenFillsAreNotWritten) {
  const Bytes shared = ManyReferences(720, 576, true);
  Owned a;
  DvbsubtPage page;
  ASSERT_EQ(a.Decode(shared, &page), SUBDEC_RESULT_OUTPUT);
  // The payload once, the object's data twice more (one depth, its one
  // field read for both), where drawing it place by place read it 4,096 times.
  EXPECT_LE(subdec::dvb::PageMeter(*a.h).u64BytesRead, 3 * shared.size());
  // Each place shows the whole object again: copies stop at two displays'
  // worth of pixels, said once, and the regions not reached stay undrawn.
  EXPECT_GE(page.u32RegionNum, 1u);
  EXPECT_LT(page.u32RegionNum, 64u);
  EXPECT_EQ(rec::CountText("object 1: the call's copy budget is spent: not drawn into region " +
                           std::to_string(page.u32RegionNum - 1)),
            1)
      << rec::Dump();

  const Bytes fills = RepeatedFills(720, 576, false);
  Owned b;
  ASSERT_EQ(b.Decode(fills, &page), SUBDEC_RESULT_OUTPUT);
  // Written once at most (not at all when the last fill is 0: the buffer
  // comes zeroed), where the first generation's way wrote it 4,000 times.
  EXPECT_LE(subdec::dvb::PageMeter(*b.h).u64PixelsWritten, 720u * 576u);
  ASSERT_EQ(page.u32RegionNum, 1u);
  // The last fill is the one shown: the last region segment's code.
  const uint8_t last = fills[fills.size() - 6 - 6 - 2];  // before its one object entry
  for (uint32_t i = 0; i < 720u * 576u; i += 4099) ASSERT_EQ(page.pstRegion[0].pu8Pixels[i], last);
}

TEST_F(DvbPageBudget, ShrinkingDisplayKeepsWhatFitsAndTakesTheNewRegion) {
  const std::vector<Bytes> p = ShrinkingDisplay(4096, 2160);
  Owned o;
  DvbsubtPage page;
  ASSERT_EQ(o.Decode(p[0], &page), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(page.u32RegionNum, 1u);
  EXPECT_EQ(page.pstRegion[0].u16Width, 4096);
  ASSERT_EQ(o.Decode(p[1], &page), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(page.u32RegionNum, 1u) << rec::Dump();
  EXPECT_EQ(page.pstRegion[0].u8RegionId, 2);
  EXPECT_EQ(page.pstRegion[0].u16Width, 720);
  EXPECT_EQ(page.pstRegion[0].pu8Pixels[720 * 576 - 1], 2);
  EXPECT_EQ(page.bChanged, 1);
  EXPECT_EQ(rec::CountText("region 1 of 4096x2160 dropped: display is 720x576"), 1) << rec::Dump();
  // The old region's buffer went with it: the handle holds the new one only.
  EXPECT_LE(o.h->u32PixelBytes, 720u * 576u);
}

// ------------------------------------------------------------ bChanged

Bytes TwoRegions() {
  Payload p;
  p.Page(5, 1, {{1, 10, 10}, {2, 10, 20}}).Region(Small(1, 1)).Region(Small(2, 2));
  p.Clut(1, 0, {{3, 0x40, 235, 128, 128, 0}});
  Obj(p, 1, 3);
  Obj(p, 2, 5);
  return p.End().NoEnd();
}

TEST_F(DvbPageBudget, ChangedWheneverWhatIsShownDiffers) {
  struct Case {
    const char *name;
    Bytes next;
    uint32_t regions;
    uint8_t changed;
  };
  auto page = [](uint8_t version) {
    Payload p;
    p.Page(5, 0, {{1, 10, 10}, {2, 10, 20}}, version);
    return p;
  };
  Payload dropped;
  dropped.Page(5, 0, {{1, 10, 10}}, 1);
  RegionSpec wider = Small(2, 2, 1);
  wider.width = 16;
  Payload resized = page(1);
  resized.Region(wider);  // redefined at a new size and not drawn: it goes
  Payload resizedDrawn = page(1);
  resizedDrawn.Region(wider);
  Obj(resizedDrawn, 2, 5, 8, 1);
  Payload clut = page(1);
  clut.Clut(1, 1, {{3, 0x40, 16, 128, 128, 0}});
  Payload redrawn = page(1);
  Obj(redrawn, 1, 6, 8, 1);
  Payload moved;
  moved.Page(5, 0, {{1, 12, 10}, {2, 10, 20}}, 1);
  const Case cases[] = {
      {"region dropped from the page", dropped.End().NoEnd(), 1, 1},
      {"region resized, not drawn", resized.End().NoEnd(), 1, 1},
      {"region resized and drawn", resizedDrawn.End().NoEnd(), 2, 1},
      {"CLUT changed", clut.End().NoEnd(), 2, 1},
      {"object redrawn", redrawn.End().NoEnd(), 2, 1},
      {"region moved", moved.End().NoEnd(), 2, 1},
      {"nothing changed", page(1).End().NoEnd(), 2, 0},
  };
  for (const Case &c : cases) {
    rec::Reset();
    Owned o;
    DvbsubtPage shown;
    ASSERT_EQ(o.Decode(TwoRegions(), &shown), SUBDEC_RESULT_OUTPUT);
    ASSERT_EQ(shown.bChanged, 1);
    ASSERT_EQ(o.Decode(c.next, &shown), SUBDEC_RESULT_OUTPUT) << c.name;
    EXPECT_EQ(shown.u32RegionNum, c.regions) << c.name << "\n" << rec::Dump();
    EXPECT_EQ(shown.bChanged, c.changed) << c.name;
  }
}

// ------------------------------------------------------------ buffers kept

TEST_F(DvbPageBudget, BuffersAreKeptAcrossResetAndModeChange) {
  Owned o;
  DvbsubtPage page;
  ASSERT_EQ(o.Decode(TwoRegions(), &page), SUBDEC_RESULT_OUTPUT);
  const int warm = rec::AllocCalls();
  // The same page after a reset, then as a mode change: no new block.
  ASSERT_EQ(DvbsubtPageReset(o.h), 0);
  ASSERT_EQ(o.Decode(TwoRegions(), &page), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(page.u32RegionNum, 2u);
  Payload mode;
  mode.Page(5, 2, {{1, 10, 10}, {2, 10, 20}}, 3).Region(Small(1, 1)).Region(Small(2, 2));
  Obj(mode, 1, 7);
  ASSERT_EQ(o.Decode(mode.End().NoEnd(), &page), SUBDEC_RESULT_OUTPUT);
  EXPECT_EQ(rec::AllocCalls(), warm);
  // A reused buffer starts cleared as a new one does: region 2 was listed
  // but not drawn, region 1 shows object 1 only.
  ASSERT_EQ(page.u32RegionNum, 1u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(page.pstRegion[0].pu8Pixels[i], 7) << i;
}

// An HD service whose regions pass the default display's area: a seek (a
// reset, then the service's display definition again) takes no new buffer,
// and a display definition of a smaller display still releases them.
TEST_F(DvbPageBudget, HdBuffersAreKeptAcrossResetUntilASmallerDisplay) {
  auto hd = [](uint8_t version) {
    Payload p = WithDisplay(1920, 1080);
    p.Page(5, 1, {{1, 8, 800}, {2, 8, 900}}, version)
        .Region(Region8(1, 1904, 150, version, true, 1))
        .Region(Region8(2, 1904, 150, version, true, 2));
    return p.End().NoEnd();
  };
  static_assert(2u * 1904u * 150u > 720u * 576u, "more than the default display holds");
  Owned o;
  DvbsubtPage page;
  ASSERT_EQ(o.Decode(hd(0), &page), SUBDEC_RESULT_OUTPUT);
  ASSERT_EQ(page.u32RegionNum, 2u);
  const int warm = rec::AllocCalls();
  for (uint8_t v = 1; v < 4; ++v) {
    ASSERT_EQ(DvbsubtPageReset(o.h), 0);
    EXPECT_EQ(o.h->u32PixelBytes, 2u * 1904u * 150u) << "kept by the reset";
    ASSERT_EQ(o.Decode(hd(v), &page), SUBDEC_RESULT_OUTPUT);
    ASSERT_EQ(page.u32RegionNum, 2u);
    EXPECT_EQ(page.pstRegion[1].pu8Pixels[1904 * 150 - 1], 2);
  }
  EXPECT_EQ(rec::AllocCalls(), warm);
  // The service changes to SD: its display definition releases the HD buffers.
  Payload sd = WithDisplay(720, 576);
  sd.Page(5, 2, {{3, 0, 0}}, 5).Region(Region8(3, 720, 100, 0, true, 3));
  ASSERT_EQ(o.Decode(sd.End().NoEnd(), &page), SUBDEC_RESULT_OUTPUT);
  EXPECT_LE(o.h->u32PixelBytes, 720u * 576u);
  EXPECT_LE(o.h->u32ScratchBytes, 720u * 576u);
}

// ------------------------------------------------------------ shared objects

// An object segment with the non-modifying colour flag as chosen.
Payload &RawObject(Payload &p, uint16_t id, const Bytes &field, bool nonModifying) {
  Bytes d = {Payload::Hi(id),
             Payload::Lo(id),
             static_cast<uint8_t>(nonModifying ? 0x02 : 0x00),
             Payload::Hi(static_cast<uint16_t>(field.size())),
             Payload::Lo(static_cast<uint16_t>(field.size())),
             0,
             0};
  d.insert(d.end(), field.begin(), field.end());
  return p.Seg(0x13, d);
}

// Pixels of every region of a page, by region id.
std::vector<Bytes> Pixels(const DvbsubtPage &page) {
  std::vector<Bytes> out(8);
  for (uint32_t i = 0; i < page.u32RegionNum; ++i) {
    const DvbsubtPageRegion &r = page.pstRegion[i];
    out[r.u8RegionId].assign(r.pu8Pixels, r.pu8Pixels + r.u16Stride * r.u16Height);
  }
  return out;
}

TEST_F(DvbPageBudget, ObjectInSeveralPlacesLooksAsEachPlaceHadItsOwn) {
  // Lines of different lengths, values 0..3 with 1 among them, one line
  // past the right edge of the narrow region; filled regions so that the
  // non-modifying flag shows.
  Bytes field;
  for (uint32_t n : {12u, 3u, 30u, 7u}) {
    Bytes line = {0x11};
    for (uint32_t i = 0; i < n; i += 2)
      line.push_back(static_cast<uint8_t>(((1 + i % 3) << 4) | (1 + (i + 1) % 3)));
    line.push_back(0x00);
    line.push_back(0xF0);
    field.insert(field.end(), line.begin(), line.end());
  }
  for (const bool nonModifying : {false, true}) {
    auto make = [&](bool shared) {
      Payload p;
      p.Page(5, 2, {{1, 0, 0}, {2, 0, 100}, {3, 0, 200}});
      const uint16_t ids[4] = {1, uint16_t(shared ? 1 : 2), uint16_t(shared ? 1 : 3),
                               uint16_t(shared ? 1 : 4)};
      RegionSpec a;  // 4-bit, two places
      a.id = 1;
      a.width = 20;
      a.height = 12;
      a.depthCode = 2;
      a.fill = true;
      a.code4 = 9;
      a.objects = {{ids[0], 0, 0, 0}, {ids[1], 0, 5, 3}};
      RegionSpec b = a;  // 8-bit
      b.id = 2;
      b.depthCode = 3;
      b.code8 = 0x44;
      b.objects = {{ids[2], 0, 2, 1}};
      RegionSpec c = a;  // 4-bit, narrow: lines cut at its edge
      c.id = 3;
      c.width = 9;
      c.objects = {{ids[3], 0, 1, 0}};
      p.Region(a).Region(b).Region(c);
      for (int id = 1; id <= (shared ? 1 : 4); ++id)
        RawObject(p, static_cast<uint16_t>(id), field, nonModifying);
      return p.End().NoEnd();
    };
    Owned one, each;
    DvbsubtPage pa, pb;
    // Where the narrow region stopped the object's fields, as logged.
    auto dropped = [](const char *object) {
      std::string said;
      for (const rec::LogLine &l : rec::Lines())
        if (l.text.rfind(object, 0) == 0 && l.text.find("past region 3") != std::string::npos)
          said += l.text.substr(l.text.find(':')) + "\n";
      return said.empty() ? std::string("none") : said;
    };
    ASSERT_EQ(one.Decode(make(true), &pa), SUBDEC_RESULT_OUTPUT);
    const std::vector<Bytes> a = Pixels(pa);
    const std::string droppedShared = dropped("object 1:");
    rec::Reset();
    ASSERT_EQ(each.Decode(make(false), &pb), SUBDEC_RESULT_OUTPUT);
    const std::vector<Bytes> b = Pixels(pb);
    ASSERT_EQ(pa.u32RegionNum, 3u);
    for (int id = 1; id <= 3; ++id)
      EXPECT_EQ(a[id], b[id]) << "region " << id << " nm " << nonModifying;
    // The narrow region stops the same fields on the same lines either way.
    EXPECT_NE(droppedShared, "none");
    EXPECT_EQ(droppedShared, dropped("object 4:")) << rec::Dump();
  }
}

}  // namespace
