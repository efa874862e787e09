// SPDX-License-Identifier: BSD-2-Clause
// Palette segments: the colour conversion of each entry, the clamp table and
// the whole-palette replacement.
#include <gtest/gtest.h>
#include <stdint.h>

#include "host/ycbcr.h"
#include "pgs/clamp_table.h"
#include "pgs/colour.h"
#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace {

using namespace pgstest;
using subdec::pgs::g_pgsClampTable;

// These tests follow a palette entry from colour arithmetic to its place in the handle. They check
// the clamp table first, then compare the table-driven conversion with the computed one and with
// the host's own conversion, and then try a few entries with known results. The last group decodes
// whole palette segments and shows that each one builds a fresh 256-entry palette.
TEST(PgsClampTable, ZerosRampAndSaturation) {
  // The layout suits an index of value + 1024: -5 lands on 1019 and gives 0, 40 on 1064 and gives
  // 40, 300 on 1324 and gives 255. Values from -1024 to 1279 stay inside the table.
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(g_pgsClampTable.value[i], 0) << i;
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(g_pgsClampTable.value[1024 + i], i) << i;
  for (uint32_t i = 1280; i < 2304; ++i) ASSERT_EQ(g_pgsClampTable.value[i], 255) << i;
}

// The inline table path gives the computed word for every byte value of
// both matrices (and another matrix goes the computed way); the tables are
// those of host/ycbcr.h's limited-range BT.601 and BT.709 at 10 bits.
TEST(PgsColourTables, SameWordsAsTheComputedConversion) {
  using subdec::pgs::PgsColourMatrix;
  const PgsColourMatrix other = {1500, 300, 700, 2000};
  // The matrix and the tables are looked up separately by height, so both must change over at the
  // same height; the neighbours 576 and 577 would show a disagreement there.
  for (uint32_t height : {480u, 576u, 577u, 1080u}) {
    const PgsColourMatrix &m = subdec::pgs::PgsMatrixForHeight(height);
    for (uint32_t v = 0; v < 256; ++v) {
      ASSERT_EQ(subdec::pgs::PgsTableToArgb(subdec::pgs::PgsTablesForHeight(height), v, 255 - v,
                                            (v * 7) & 0xFFu, 200),
                subdec::pgs::PgsYcbcrToArgbComputed(m, v, 255 - v, (v * 7) & 0xFFu, 200))
          << height << " " << v;
    }
  }
  for (uint32_t matrix : {SUBDEC_MATRIX_BT601, SUBDEC_MATRIX_BT709}) {
    const subdec::pgs::PgsColourTables &t =
        matrix == SUBDEC_MATRIX_BT709 ? subdec::pgs::kPgsTables709 : subdec::pgs::kPgsTables601;
    const subdec::YcbcrCoeffs &c = subdec::YcbcrCoeffs10For(matrix, SUBDEC_RANGE_LIMITED);
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t cr = 0; cr < 256; ++cr) {
        // Alpha is passed as 0 so that the top byte stays clear and only the colour is compared
        // with the host's word.
        for (uint32_t cb = 0; cb < 256; ++cb) {
          ASSERT_EQ(subdec::pgs::PgsTableToArgb(t, y, cr, cb, 0),
                    subdec::YcbcrToRgbAt(c, subdec::kYcbcrBits10, y, cr, cb))
              << matrix << ": " << y << " " << cr << " " << cb;
        }
      }
    }
  }
  for (const PgsColourMatrix &m : {subdec::pgs::kPgsBt601, subdec::pgs::kPgsBt709, other}) {
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t cr = 0; cr < 256; ++cr) {
        for (uint32_t cb = 0; cb < 256; ++cb) {
          // Alpha varies with the inputs, so a carry between it and the colour bytes would show:
          // 200 + 100 + 50 = 350 gives 94.
          const uint32_t alpha = (y + cr + cb) & 0xFFu;
          ASSERT_EQ(subdec::pgs::PgsYcbcrToArgb(m, y, cr, cb, alpha),
                    subdec::pgs::PgsYcbcrToArgbComputed(m, y, cr, cb, alpha))
              << y << " " << cr << " " << cb;
        }
      }
    }
  }
}

// Components stand in the order the segment stores them, Cr before Cb; swapping the two would
// exchange the red and blue cases.
struct ColourCase {
  uint8_t y, cr, cb, alpha;
  uint32_t word;
};

class PgsColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PgsColour, EntryBecomesArgbWord) {
  const ColourCase &c = GetParam();
  EXPECT_EQ(subdec::pgs::PgssubYcrcbToArgb(c.y, c.cr, c.cb, c.alpha), c.word);
}

// The words fit limited-range BT.601. For the red entry, 1.164 * (81 - 16) + 1.596 * (240 - 128)
// is about 254.4, hence 0xFE; BT.709 would saturate to 0xFF.
INSTANTIATE_TEST_SUITE_P(
    WorkedEntries, PgsColour,
    ::testing::Values(ColourCase{16, 128, 128, 255, 0xFF000000u},   // black
                      ColourCase{235, 128, 128, 255, 0xFFFFFFFFu},  // white
                      ColourCase{81, 240, 90, 255, 0xFFFE0000u},    // red; blue sum negative
                      ColourCase{81, 90, 240, 255, 0xFF0F3FFFu},    // blue; blue sum saturates
                      ColourCase{0, 128, 128, 255, 0xFF000000u},    // below black clamps
                      ColourCase{255, 128, 128, 0, 0x00FFFFFFu},    // alpha kept as is
                      ColourCase{126, 128, 128, 0x80, 0x80808080u}  // mid grey, rounded
                      ));

class PgsPalette : public ::testing::Test {
 protected:
  void SetUp() override { rec::Reset(); }
  Handle h;
};

TEST_F(PgsPalette, EntriesLandAtTheirIndexOthersStayZero) {
  ASSERT_EQ(h.Decode(Palette({{3, 235, 128, 128, 200}, {250, 16, 128, 128, 255}})), 0);
  EXPECT_EQ(h->palette_flag, 1);
  ASSERT_NE(h->cur_format.palette, nullptr);
  for (uint32_t i = 0; i < 256; ++i) {
    // The alpha of 200 is 0xC8 in the top byte.
    uint32_t want = i == 3 ? 0xC8FFFFFFu : i == 250 ? 0xFF000000u : 0u;
    ASSERT_EQ(h->cur_format.palette[i], want) << i;
  }
}

TEST_F(PgsPalette, NoWholeEntryGivesAllZeroPalette) {
  // Two header bytes leave four, and an entry needs five. The segment still succeeds and sets the
  // flag.
  ASSERT_EQ(h.Decode(Segment(0x14, {0, 0, 9, 9, 9, 9})), 0);  // 6 bytes: no whole entry
  EXPECT_EQ(h->palette_flag, 1);
  ASSERT_NE(h->cur_format.palette, nullptr);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(h->cur_format.palette[i], 0u);
}

TEST_F(PgsPalette, TrailingPartialEntryIgnoredAndLaterDuplicateWins) {
  // Three tail bytes would name entry 9 if read; the second entry 2 replaces the first.
  Bytes packet = Palette({{2, 16, 128, 128, 255}, {2, 235, 128, 128, 255}}, {9, 235, 128});
  ASSERT_EQ(h.Decode(packet), 0);
  EXPECT_EQ(h->cur_format.palette[2], 0xFFFFFFFFu);
  EXPECT_EQ(h->cur_format.palette[9], 0u);
}

TEST_F(PgsPalette, SecondSegmentReplacesTheWholePalette) {
  ASSERT_EQ(h.Decode(Palette({{1, 235, 128, 128, 255}})), 0);
  ASSERT_EQ(h.Decode(Palette({{2, 235, 128, 128, 255}})), 0);
  // Index 1 is back to zero because the second segment does not merge with the first.
  EXPECT_EQ(h->cur_format.palette[1], 0u);
  EXPECT_EQ(h->cur_format.palette[2], 0xFFFFFFFFu);
}

TEST_F(PgsPalette, FailedCopyIsLoggedAndTheStepGoesOn) {
  // Makes the first memcpy_s call fail. The decode still returns 0 and sets the flag, so the log
  // line is the only sign; the palette's contents are not checked.
  rec::FailCallAt("memcpy_s", 1);
  ASSERT_EQ(h.Decode(Palette({{1, 235, 128, 128, 255}})), 0);
  EXPECT_EQ(h->palette_flag, 1);
  ASSERT_EQ(rec::Lines().size(), 1u) << rec::Dump();
  rec::LogLine l = rec::Lines()[0];
  EXPECT_EQ(l.level, 3);
  EXPECT_EQ(l.name, "PgssubParsePaletteSegment");
  // The line number comes from the record itself, so moving code in the decoder does not break the
  // test.
  EXPECT_EQ(l.text, "[PgssubParsePaletteSegment:" + std::to_string(l.line) + "] memcpy_s failed\n");
}

}  // namespace
