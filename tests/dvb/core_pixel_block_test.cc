// SPDX-License-Identifier: BSD-2-Clause
// Pixel-data sub-blocks decoded into a region's pixel memory.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvb/decoder.h"
#include "tests/support/recording_host.h"

namespace {

using subdec::dvb::SubtParsePixelBlockDecode;
using subdec::dvb::SubtPixelCtx;
using Bytes = std::vector<uint8_t>;

// A region's pixel memory with guard bytes on both sides: any write outside
// the region shows up as a changed guard.
class Region {
 public:
  Region(uint8_t depth, uint16_t width, uint16_t height)
      : mem_(kGuard * 2 + static_cast<size_t>(width) * height, 0xEE) {
    memset(Pixels(), 0, static_cast<size_t>(width) * height);
    ctx_.u8Depth = depth;
    ctx_.u16RegionWidth = width;
    ctx_.u16RegionHeight = height;
    ctx_.pu8RegionBuf = Pixels();
  }
  uint8_t *Pixels() { return mem_.data() + kGuard; }
  uint8_t At(uint32_t x, uint32_t y) { return Pixels()[y * ctx_.u16RegionWidth + x]; }
  SubtPixelCtx *Ctx(uint16_t startLine = 0, uint16_t startX = 0) {
    ctx_.u16StartLine = startLine;
    ctx_.u16StartX = startX;
    ctx_.pu8Write = Pixels() + ctx_.u16RegionWidth * startLine + startX;
    return &ctx_;
  }
  void Run(const Bytes &b, uint16_t startLine = 0, uint16_t startX = 0) {
    SubtParsePixelBlockDecode(b.data(), Ctx(startLine, startX), static_cast<uint32_t>(b.size()));
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (mem_[i] != 0xEE || mem_[mem_.size() - 1 - i] != 0xEE) return false;
    }
    return true;
  }
  std::vector<uint8_t> Row(uint32_t y, uint32_t n) {
    return std::vector<uint8_t>(Pixels() + y * ctx_.u16RegionWidth,
                                Pixels() + y * ctx_.u16RegionWidth + n);
  }
  SubtPixelCtx ctx_ = {};

 private:
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> mem_;
};

class PixelBlock : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
};

TEST_F(PixelBlock, TwoBitStringAtEachDepth) {
  struct Case {
    uint8_t depth;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {{2, {1, 2, 2, 2}}, {4, {7, 8, 8, 8}}, {8, {0x77, 0x88, 0x88, 0x88}}};
  for (const Case &c : cases) {
    Region r(c.depth, 8, 4);
    r.Run({0x10, 0x48, 0x80, 0xF0});
    EXPECT_EQ(r.Row(0, 5), (std::vector<uint8_t>{c.want[0], c.want[1], c.want[2], c.want[3], 0}))
        << int(c.depth);
    // The end of line moved the write position two region lines down.
    EXPECT_EQ(r.ctx_.pu8Write, r.Pixels() + 2 * 8);
    EXPECT_TRUE(r.GuardsIntact());
  }
}

TEST_F(PixelBlock, TwoBitLongRuns) {
  Region r(2, 300, 2);
  // 0,0,2: 12 + 4a + b of g: a=3, b=3 -> 27 of 1. 0,0,3: 29 + ... a..d=0 -> 29 of 3.
  // 0,0,1: two of 0. 0,1: one of 0. then end 0,0,0.
  // groups: 00 00 10 11 | 11 01 00 00 | 11 00 00 00 | 00 11 00 00 | 01 00 01 00 | 00 00 00 00
  r.Run({0x10, 0x0B, 0xD0, 0xC0, 0x30, 0x44, 0x00});
  std::vector<uint8_t> want(27, 1);
  want.insert(want.end(), 29, 3);
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(r.Row(0, 59), want);
}

TEST_F(PixelBlock, FourBitStrings) {
  Region r4(4, 16, 2);
  r4.Run({0x11, 0x30, 0x95, 0x00});
  EXPECT_EQ(r4.Row(0, 7), (std::vector<uint8_t>{3, 5, 5, 5, 5, 5, 0}));
  Region r8(8, 16, 2);
  r8.Run({0x11, 0x30, 0x95, 0x00});
  EXPECT_EQ(r8.Row(0, 6), (std::vector<uint8_t>{0x33, 0x55, 0x55, 0x55, 0x55, 0x55}));

  // 0,14,r,v: r + 9 of v; 0,15,h,l,v: 16h + l + 25 of v; 0,12 / 0,13 zeros.
  Region big(4, 64, 2);
  big.Run({0x11, 0x0E, 0x16, 0x0F, 0x11, 0x20, 0xC0, 0xD0, 0x00});
  std::vector<uint8_t> want(10, 6);
  want.insert(want.end(), 42, 2);
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(big.Row(0, 55), want);
}

TEST_F(PixelBlock, EightBitStringAndDepthConversions) {
  const Bytes block = {0x12, 0x05, 0x00, 0x03, 0x00, 0x84, 0x20, 0x00, 0x00};
  Region r8(8, 16, 2);
  r8.Run(block);
  EXPECT_EQ(r8.Row(0, 8), (std::vector<uint8_t>{5, 0, 0, 0, 0x20, 0x20, 0x20, 0x20}));
  Region r4(4, 16, 2);
  r4.Run(block);
  EXPECT_EQ(r4.Row(0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 2, 2, 2, 2}));

  Region r2(2, 8, 2);
  r2.Run({0x12, 0x90, 0x80, 0x10, 0x0F, 0x00, 0x00});
  EXPECT_EQ(r2.Row(0, 4), (std::vector<uint8_t>{3, 2, 1, 0}));
  Region f2(2, 8, 2);
  f2.Run({0x11, 0x98, 0x10, 0x00});
  EXPECT_EQ(f2.Row(0, 3), (std::vector<uint8_t>{3, 2, 1}));
}

TEST_F(PixelBlock, EightBitEndWithValueByte) {
  Region r(8, 8, 2);
  // 0,128,v ends the string with its three bytes; a new string follows.
  r.Run({0x12, 0x07, 0x00, 0x80, 0x33, 0x12, 0x09, 0x00, 0x00});
  EXPECT_EQ(r.Row(0, 3), (std::vector<uint8_t>{7, 9, 0}));
}

TEST_F(PixelBlock, MapTables) {
  Region r(8, 8, 2);
  r.Run({0x21, 0x10, 0x20, 0x30, 0x40, 0x10, 0xC0, 0x00});  // one 2-bit pixel of 3
  EXPECT_EQ(r.At(0, 0), 0x40);

  Region r4(4, 8, 2);
  r4.Run({0x20, 0x12, 0x34, 0x10, 0x6C, 0x00});  // pixels 1, 2, 3 (table entries 1..3)
  EXPECT_EQ(r4.Row(0, 3), (std::vector<uint8_t>{2, 3, 4}));

  Region m(8, 8, 2);
  Bytes table = {0x22};
  for (int i = 0; i < 16; ++i) table.push_back(static_cast<uint8_t>(0xA0 + i));
  table.insert(table.end(), {0x11, 0x12, 0x00, 0x00});
  m.Run(table);
  EXPECT_EQ(m.Row(0, 2), (std::vector<uint8_t>{0xA1, 0xA2}));
}

TEST_F(PixelBlock, MapTablesDoNotCarryIntoTheNextCall) {
  Region r(8, 8, 4);
  r.Run({0x21, 0x10, 0x20, 0x30, 0x40});
  r.Run({0x10, 0xC0, 0x00});
  EXPECT_EQ(r.At(0, 0), 0xFF);  // default 2-to-8 entry 3
}

TEST_F(PixelBlock, RunsStopAtTheRightEdge) {
  Region c(4, 8, 2);
  // 0, 11 (s & 3 = 3 -> 7 pixels), value 9, starting two pixels before the edge.
  c.Run({0x11, 0x0B, 0x90, 0x00}, 0, 6);
  EXPECT_EQ(c.Row(0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 9, 9}));
  EXPECT_EQ(c.Row(1, 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(rec::CountText("\nobject width is over range", "Pixel4BlockDecode"), 1);
  EXPECT_TRUE(c.GuardsIntact());
}

TEST_F(PixelBlock, TwoBitOverRunClearsTheLine) {
  Region r(2, 8, 2);
  memset(r.Pixels(), 1, 16);
  // 3-10 run: 0, g2=3 (bit 1 -> +4), g3=3 -> 10 pixels of 2, from x 6.
  r.Run({0x10, 0x3E, 0x00}, 0, 6);
  EXPECT_EQ(r.Row(0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 2, 2}));
  EXPECT_EQ(r.Row(1, 8), std::vector<uint8_t>(8, 1));
  EXPECT_EQ(rec::CountText("\nobject width is over range", "Pixel2BlockDecode"), 1);

  // A further pixel code on the full line clears it again and ends the string.
  Region s(2, 8, 2);
  s.Run({0x10, 0x3E, 0x40, 0x00}, 0, 6);
  EXPECT_EQ(s.Row(0, 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(rec::CountText("\nobject width is over range", "Pixel2BlockDecode"), 3);
}

TEST_F(PixelBlock, EndOfLineAtTheBottomStaysOnTheLine) {
  Region r(4, 4, 3);
  // Line counter 0 + 2 <= 3 moves to line 2; the next end of line would pass
  // the height, so it returns to the start of line 2.
  r.Run({0xF0, 0x11, 0x10, 0x00, 0xF0, 0x11, 0x20, 0x00});
  EXPECT_EQ(r.Row(2, 4), (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(r.ctx_.pu8Write, r.Pixels() + 2 * 4 + 1);
  EXPECT_EQ(r.Row(0, 4), std::vector<uint8_t>(4, 0));
  EXPECT_TRUE(r.GuardsIntact());
}

// Lines below the region's last line are dropped, never written.
TEST_F(PixelBlock, LinesBelowTheRegionAreDropped) {
  Region r(4, 4, 4);
  Bytes b;
  for (int i = 0; i < 6; ++i) b.insert(b.end(), {0x11, 0x77, 0x77, 0x00, 0x00, 0xF0});
  r.Run(b, 3);  // bottom field of an object at line 2
  EXPECT_EQ(r.Row(3, 4), std::vector<uint8_t>(4, 7));
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(r.Row(y, 4), std::vector<uint8_t>(4, 0));
  EXPECT_TRUE(r.GuardsIntact());

  Region far(4, 4, 4);
  far.Run({0x11, 0x77, 0x77, 0x00, 0x00}, 200);
  EXPECT_TRUE(far.GuardsIntact());
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(far.Row(y, 4), std::vector<uint8_t>(4, 0));
}

// An object that starts right of the region's edge writes nothing.
TEST_F(PixelBlock, StartPastTheRightEdgeWritesNothing) {
  Region r(4, 4, 2);
  r.Run({0x11, 0x77, 0x00, 0x00}, 0, 9);
  EXPECT_EQ(r.Row(0, 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(r.Row(1, 4), std::vector<uint8_t>(4, 0));
  EXPECT_TRUE(r.GuardsIntact());
}

TEST_F(PixelBlock, LeftClipDropsTheFirstPixelsOfEachLine) {
  Region r(4, 8, 4);
  r.ctx_.u16ClipX = 3;
  r.Run({0x11, 0x12, 0x34, 0x56, 0x00, 0x00, 0xF0, 0x11, 0x77, 0x77, 0x00, 0x00});
  EXPECT_EQ(r.Row(0, 4), (std::vector<uint8_t>{4, 5, 6, 0}));
  EXPECT_EQ(r.Row(2, 4), (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST_F(PixelBlock, CutCodesAndTablesAreDropped) {
  // A 2-bit run code whose value group lies past the end.
  Region r(2, 8, 2);
  r.Run({0x10, 0x40, 0x3C});  // one pixel of 1, end; then... 0x3C read as data type
  EXPECT_EQ(r.At(0, 0), 1);
  Region cut(2, 8, 2);
  cut.Run({0x10, 0x0B});  // 0,0,2,3 then b and g missing
  EXPECT_EQ(cut.Row(0, 8), std::vector<uint8_t>(8, 0));

  Region t(8, 8, 2);
  t.Run({0x10, 0xC0, 0x00, 0x21, 0x01, 0x02});  // a 2-to-8 table cut off at the end
  EXPECT_EQ(t.At(0, 0), 0xFF);
  EXPECT_EQ(t.At(1, 0), 0);

  Region e(8, 8, 2);
  e.Run({0x12, 0x00, 0x85});  // run of 5 whose value byte is missing
  EXPECT_EQ(e.Row(0, 8), std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(e.GuardsIntact());
}

TEST_F(PixelBlock, NothingToDo) {
  Region r(4, 4, 2);
  r.Run({});
  SubtParsePixelBlockDecode(nullptr, r.Ctx(), 4);
  const uint8_t b[] = {0x11, 0x77, 0x00, 0x00};
  SubtParsePixelBlockDecode(b, nullptr, 4);
  r.Run({0x30, 0x11, 0x70, 0x00});  // unknown data type skipped
  EXPECT_EQ(r.At(0, 0), 7);
  EXPECT_EQ(r.At(1, 0), 0);
}

}  // namespace

namespace {

// Why the walk stopped, as the page handle reads it: damage ends the field
// in its mode; the first generation's rules skip the byte, drop the pixels
// and go on, and report nothing.
TEST_F(PixelBlock, PageModeStopsTheFieldAndSaysWhy) {
  struct Case {
    const char *name;
    Bytes data;
    uint32_t at;  // the data type byte where it stopped
    uint8_t stop;
    uint8_t line2;      // the first pixel of region line 2 in page mode
    uint8_t line2Gen1;  // and under the first generation's rules
  };
  using subdec::dvb::SUBT_STOP_CUT;
  using subdec::dvb::SUBT_STOP_DATA_TYPE;
  using subdec::dvb::SUBT_STOP_REGION;
  const Case cases[] = {
      {"unknown data type",
       {0x11, 0x30, 0x00, 0xF0, 0x7E, 0x11, 0x50, 0x00, 0xF0},
       4,
       SUBT_STOP_DATA_TYPE,
       0,
       5},
      {"string cut by the field's end",
       {0x11, 0x30, 0x00, 0xF0, 0x11, 0x0F},
       4,
       SUBT_STOP_CUT,
       0,
       0},
      {"run past the right edge",
       {0x11, 0x0E, 0x33, 0x00, 0xF0, 0x11, 0x50, 0x00, 0xF0},
       0,
       SUBT_STOP_REGION,
       0,
       5},
      {"a clean field", {0x11, 0x30, 0x00, 0xF0, 0x11, 0x50, 0x00, 0xF0}, 0, 0, 5, 5},
  };
  for (const Case &c : cases) {
    Region page(4, 8, 4);
    page.ctx_.u8Mode = subdec::dvb::SUBT_PIXEL_KEEP_PAGE;
    page.Run(c.data);
    EXPECT_EQ(page.ctx_.u8Stop, c.stop) << c.name;
    if (c.stop != 0) {
      EXPECT_EQ(page.ctx_.u32StopAt, c.at) << c.name;
    }
    EXPECT_EQ(page.At(0, 0), 3) << c.name;  // what came before the damage stays
    EXPECT_EQ(page.At(0, 2), c.line2) << c.name;
    EXPECT_TRUE(page.GuardsIntact()) << c.name;
    Region gen1(4, 8, 4);
    gen1.Run(c.data);
    EXPECT_EQ(gen1.ctx_.u8Stop, 0) << c.name;
    EXPECT_EQ(gen1.At(0, 2), c.line2Gen1) << c.name;
  }
}

}  // namespace

namespace {

// Codes as (width in bits, value) fields, packed most significant first.
Bytes Pack(const std::vector<std::pair<uint32_t, uint32_t>> &fields) {
  Bytes out;
  uint32_t bits = 0;
  for (const auto &f : fields) {
    for (uint32_t i = f.first; i-- > 0;) {
      if (bits % 8 == 0) out.push_back(0);
      if ((f.second >> i) & 1u) out.back() |= static_cast<uint8_t>(0x80u >> (bits % 8));
      ++bits;
    }
  }
  return out;
}

// The plain reading of one 2- or 4-bit string, a field at a time, for a
// line wide enough for all of it: a code that needs bits past the data is
// dropped and ends the string as cut.
struct PlainString {
  const Bytes &data;
  size_t bit = 0;
  bool cut = false;
  uint32_t Get(uint32_t n) {
    if (bit + n > data.size() * 8) {
      cut = true;
      return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++bit) v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
    return v;
  }
  // Decodes into row from x; returns false at the end of the string.
  bool Code(uint32_t depthBits, std::vector<uint8_t> *row, size_t *x) {
    uint32_t value = 0, run = 0;
    if (depthBits == 4) {
      const uint32_t c = Get(4);
      if (c != 0) {
        value = c, run = 1;
      } else if (Get(1) == 0) {
        run = Get(3);
        if (run == 0) return false;
        run += 2;
      } else if (Get(1) == 0) {
        run = Get(2) + 4;
        value = Get(4);
      } else {
        const uint32_t s = Get(2);
        if (s < 2) {
          run = s + 1;
        } else if (s == 2) {
          run = Get(4) + 9;
          value = Get(4);
        } else {
          run = Get(8) + 25;
          value = Get(4);
        }
      }
    } else {
      const uint32_t c = Get(2);
      if (c != 0) {
        value = c, run = 1;
      } else if (Get(1) == 1) {
        run = Get(3) + 3;
        value = Get(2);
      } else if (Get(1) == 1) {
        run = 1;
      } else {
        const uint32_t s = Get(2);
        if (s == 0) return false;
        if (s == 1) {
          run = 2;
        } else if (s == 2) {
          run = Get(4) + 12;
          value = Get(2);
        } else {
          run = Get(8) + 29;
          value = Get(2);
        }
      }
    }
    if (cut) return false;
    for (uint32_t i = 0; i < run; ++i) (*row)[(*x)++] = static_cast<uint8_t>(value);
    return true;
  }
};

// Every string of the table, cut after each of its bytes: the pixels equal
// the plain reading's, in both generations' rules, and the page handle's
// rules say cut exactly where the plain reading is. Pixel codes in a row,
// pairs, every run form and both nibble alignments of each.
TEST_F(PixelBlock, CodeStringsCutAnywhereMatchThePlainReading) {
  using F = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char *name;
    uint32_t depthBits;
    F fields;
  };
  const F fourBit = {{4, 1},    {4, 2},    {4, 3},    {4, 4},    {4, 5},    {4, 6},
                     {4, 7},    {4, 8},    {4, 9},    {8, 0x0A}, {4, 5},    {8, 0x0E},
                     {4, 3},    {4, 7},    {4, 0xF},  {8, 0x0F}, {8, 0x10}, {4, 9},
                     {8, 0x0C}, {8, 0x0D}, {8, 0x05}, {4, 2},    {8, 0x0B}, {4, 0xC},
                     {8, 0x0F}, {8, 0xFF}, {4, 1},    {4, 3},    {8, 0x00}};
  F fourOdd = {{4, 6}};  // the same codes a nibble later
  fourOdd.insert(fourOdd.end(), fourBit.begin(), fourBit.end());
  const F twoBit = {{2, 1}, {2, 2}, {2, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 5}, {2, 2},
                    {4, 1}, {6, 1}, {2, 3}, {6, 2}, {4, 9}, {2, 1}, {6, 3}, {8, 200},
                    {2, 2}, {2, 1}, {2, 2}, {2, 3}, {2, 1}, {2, 2}, {6, 0}};
  F twoOdd = {{2, 3}};
  twoOdd.insert(twoOdd.end(), twoBit.begin(), twoBit.end());
  const Case cases[] = {{"4-bit", 4, fourBit},
                        {"4-bit, a nibble later", 4, fourOdd},
                        {"2-bit", 2, twoBit},
                        {"2-bit, a code later", 2, twoOdd}};
  constexpr uint16_t kWidth = 400;
  for (const Case &c : cases) {
    const Bytes codes = Pack(c.fields);
    for (size_t len = 1; len <= codes.size(); ++len) {
      const Bytes data(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(len));
      PlainString plain{data};
      // The line starts as a value no code writes, so that dropped runs of 0 show.
      std::vector<uint8_t> want(kWidth, 0xEB);
      size_t x = 0;
      while (plain.Code(c.depthBits, &want, &x)) {
      }
      // Sized first: GCC 12 warns of a bound it invents when a one-byte
      // vector is grown by insert.
      Bytes block(data.size() + 1);
      block[0] = static_cast<uint8_t>(c.depthBits == 4 ? 0x11 : 0x10);
      std::copy(data.begin(), data.end(), block.begin() + 1);
      for (const uint8_t mode : {uint8_t{0}, subdec::dvb::SUBT_PIXEL_KEEP_PAGE}) {
        Region r(static_cast<uint8_t>(c.depthBits), kWidth, 2);
        memset(r.Pixels(), 0xEB, kWidth);
        r.ctx_.u8Mode = mode;
        r.Run(block);
        EXPECT_EQ(r.Row(0, kWidth), want) << c.name << ", " << len << " bytes, mode " << int(mode);
        if (mode != 0) {
          EXPECT_EQ(r.ctx_.u8Stop, plain.cut ? subdec::dvb::SUBT_STOP_CUT : 0)
              << c.name << ", " << len << " bytes";
        }
        EXPECT_TRUE(r.GuardsIntact());
      }
    }
  }
}

// The plain reading of one 8-bit string on one line of width pixels, a byte
// at a time, with both generations' rules at the right edge. The data avoid
// every known data type byte, so what follows an early end is skipped (first
// generation) or ends the field as an unknown type (page handle).
struct Plain8 {
  std::vector<uint8_t> row;
  size_t x = 0;
  uint8_t stop = 0;
  uint32_t dropped = 0;
  int overRange = 0;  // the first generation's warnings at the edge
  Plain8(const Bytes &data, uint8_t depth, size_t width, bool page) : row(width, 0xEB) {
    size_t i = 0;
    bool any = false;
    for (;;) {
      if (i == data.size()) {
        if (!any && page) stop = subdec::dvb::SUBT_STOP_CUT;
        return;
      }
      any = true;
      uint32_t value = data[i++], run = 1;
      if (value == 0) {
        if (i == data.size()) {
          Cut(page);
          return;
        }
        const uint32_t b2 = data[i++];
        if (page && b2 != 0 && x >= width) {
          stop = subdec::dvb::SUBT_STOP_DATA_TYPE;  // b2 read as the next data type
          return;
        }
        if (b2 == 0) return;
        run = b2 & 0x7Fu;
        if (b2 >= 128) {
          if (i == data.size()) {
            Cut(page);
            return;
          }
          value = data[i++];
          if (b2 == 128) return;
        }
      }
      const uint8_t v = static_cast<uint8_t>(depth == 4 ? value >> 4 : value);
      if (x + run <= width) {
        for (uint32_t k = 0; k < run; ++k) row[x++] = v;
        continue;
      }
      const size_t fits = x < width ? width - x : 0;
      for (size_t k = 0; k < fits; ++k) row[x++] = v;
      if (page) {
        dropped += static_cast<uint32_t>(run - fits);
        stop = subdec::dvb::SUBT_STOP_REGION;
        return;
      }
      ++overRange;
      if (fits == 0) return;
    }
  }
  void Cut(bool page) {
    if (page) stop = subdec::dvb::SUBT_STOP_CUT;
  }
};

// Literal spans of every length from 0 to 20 between runs of both forms and
// before both end codes, cut after every byte, on lines whose right edge
// falls on every pixel, once with the short path's stage all but full: the
// pixels, the line's end, the stop and the warnings equal the plain
// reading's. At depth 4 the values are mapped, so the spans take the byte
// path there.
TEST_F(PixelBlock, EightBitSpansCutAnywhereMatchThePlainReading) {
  auto literal = [](uint32_t k) {
    uint8_t v = static_cast<uint8_t>(1u + (k * 37u) % 255u);
    while (v == 0x10 || v == 0x11 || v == 0x12 || v == 0x20 || v == 0x21 || v == 0x22 ||
           v == 0xF0 || v == 0xEB || v == 0) {
      ++v;
    }
    return v;
  };
  // The run after the span of length len is form (len + turn) % 4, so that
  // over the turns each form follows a span ending at each byte of a word.
  auto spans = [&](const Bytes &prefix, const Bytes &endCode, uint32_t turn) {
    Bytes d = prefix;
    uint32_t k = 0;
    for (uint32_t len = 0; len <= 20; ++len) {
      for (uint32_t i = 0; i < len; ++i) d.push_back(literal(k++));
      if (len == 20) break;
      const Bytes runs[] = {{0x00, 0x03}, {0x00, 0x8C, 0x4C}, {0x00, 0x81, 0x00}, {0x00, 0x09}};
      const Bytes &run = runs[(len + turn) % 4];
      d.insert(d.end(), run.begin(), run.end());
    }
    d.insert(d.end(), endCode.begin(), endCode.end());
    return d;
  };
  // 32 runs of 127 pixels: 4064 staged before the spans begin.
  Bytes staged;
  for (int i = 0; i < 32; ++i) staged.insert(staged.end(), {0x00, 0xFF, 0x4D});
  struct Case {
    const char *name;
    Bytes data;
    uint8_t depth;
    bool everyCut;  // every cut at every width, else every cut at the widest
  };
  const Case cases[] = {
      {"end 00 00", spans({}, {0x00, 0x00}, 0), 8, true},
      {"end 00 00, turn 1", spans({}, {0x00, 0x00}, 1), 8, true},
      {"end 00 00, turn 2", spans({}, {0x00, 0x00}, 2), 8, true},
      {"end 00 00, turn 3", spans({}, {0x00, 0x00}, 3), 8, true},
      {"end 00 80 v", spans({}, {0x00, 0x80, 0x07}, 0), 8, true},
      {"depth 4", spans({}, {0x00, 0x00}, 0), 4, true},
      {"stage all but full", spans(staged, {0x00, 0x00}, 1), 8, false},
  };
  for (const Case &c : cases) {
    const size_t total = Plain8(c.data, c.depth, 65535, true).x;
    const size_t lowest = c.everyCut ? 1 : total - 300;
    for (size_t width = lowest; width <= total + 1; ++width) {
      for (size_t len = 0; len <= c.data.size(); ++len) {
        if (!c.everyCut && width != total + 1 && len != c.data.size()) continue;
        const Bytes data(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(len));
        Bytes block(data.size() + 1);  // sized first, as above
        block[0] = 0x12;
        std::copy(data.begin(), data.end(), block.begin() + 1);
        for (const bool page : {false, true}) {
          const Plain8 want(data, c.depth, width, page);
          rec::Reset();
          Region r(c.depth, static_cast<uint16_t>(width), 2);
          memset(r.Pixels(), 0xEB, width);
          uint16_t lineEnd[2] = {0, 0};
          r.ctx_.pu16LineEnd = lineEnd;
          r.ctx_.u8Mode = page ? subdec::dvb::SUBT_PIXEL_KEEP_PAGE : 0;
          r.Run(block);
          const std::string at = std::string(c.name) + ", width " + std::to_string(width) + ", " +
                                 std::to_string(len) + " bytes, " + (page ? "page" : "gen1");
          ASSERT_EQ(r.Row(0, static_cast<uint32_t>(width)), want.row) << at;
          ASSERT_EQ(lineEnd[0], want.x) << at;
          ASSERT_EQ(r.ctx_.u8Stop, want.stop) << at;
          ASSERT_EQ(r.ctx_.u32Dropped, want.dropped) << at;
          ASSERT_EQ(rec::CountText("\nobject width is over range"), want.overRange) << at;
          ASSERT_TRUE(r.GuardsIntact()) << at;
        }
      }
    }
  }
}

// A map table between two strings of one call applies to the second only.
TEST_F(PixelBlock, MapTableBetweenStringsOfOneCall) {
  Region r(8, 8, 2);
  r.Run({0x10, 0xC0, 0x00, 0x21, 0x10, 0x20, 0x30, 0x40, 0x10, 0xC0, 0x00,
         0x22, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
         0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x11, 0x50, 0x00});
  EXPECT_EQ(r.Row(0, 4), (std::vector<uint8_t>{0xFF, 0x40, 0xA5, 0}));
}

}  // namespace
