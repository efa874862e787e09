// SPDX-License-Identifier: BSD-2-Clause
// The conversions at the corners of the gamut, against the matrices' own
// formulas worked in floating point: the 16-bit form of an explicit choice,
// the 10-bit form and the PGS tables built from it.
#include "host/ycbcr.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "pgs/colour.h"
#include "tests/support/ycbcr_reference.h"

namespace {

using ycbcrref::kMatrices;
using ycbcrref::Matrix;

// Y'CbCr bytes of an RGB colour (each 0..1), rounded as a coder would and
// held to a byte (full-range red's Cr of 255.5 is stored as 255).
void Encode(const Matrix &m, bool full, const double rgb[3], uint32_t out[3]) {
  const ycbcrref::Ycc c = ycbcrref::Encode(m, full, rgb[0], rgb[1], rgb[2]);
  out[0] = c.y;
  out[1] = c.cr;
  out[2] = c.cb;
}

// The inverse, rounded and held to 0..255.
void Decode(const Matrix &m, bool full, uint32_t y8, uint32_t cr8, uint32_t cb8, int out[3]) {
  uint8_t rgb[3];
  ycbcrref::Decode(
      m, full,
      ycbcrref::Ycc{static_cast<uint8_t>(y8), static_cast<uint8_t>(cr8), static_cast<uint8_t>(cb8)},
      rgb);
  for (int i = 0; i < 3; ++i) out[i] = rgb[i];
}

int Channel(uint32_t rgb, int i) { return static_cast<int>((rgb >> (16 - 8 * i)) & 0xFFu); }

TEST(Ycbcr, GamutCornersComeBackWithinOne) {
  // Black, white, the primaries and their complements.
  const double corners[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  for (const Matrix &m : kMatrices) {
    for (int full = 0; full < 2; ++full) {
      const subdec::YcbcrCoeffs &c = subdec::YcbcrCoeffsFor(m.id, full);
      for (const auto &rgb : corners) {
        uint32_t ycc[3];
        Encode(m, full != 0, rgb, ycc);
        const uint32_t got = subdec::YcbcrToRgb(c, ycc[0], ycc[1], ycc[2]);
        int want[3];
        Decode(m, full != 0, ycc[0], ycc[1], ycc[2], want);
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(Channel(got, i), want[i], 1)
              << "matrix " << m.id << " full " << full << " channel " << i << " Y " << ycc[0];
          EXPECT_NEAR(Channel(got, i), 255 * rgb[i], 1) << "matrix " << m.id << " full " << full;
        }
      }
    }
  }
}

TEST(Ycbcr, ChromaExtremesFollowTheFormula) {
  // The range's ends of Cb and Cr at mid grey, and the bytes' ends beyond
  // them (out of range, so the results are held at 0 or 255).
  for (const Matrix &m : kMatrices) {
    for (int full = 0; full < 2; ++full) {
      const subdec::YcbcrCoeffs &c = subdec::YcbcrCoeffsFor(m.id, full);
      const uint32_t lo = full ? 0 : 16, hi = full ? 255 : 240;
      const uint32_t cases[][3] = {{128, lo, 128}, {128, hi, 128},  {128, 128, lo},
                                   {128, 128, hi}, {128, lo, lo},   {128, hi, hi},
                                   {0, 0, 0},      {255, 255, 255}, {255, 0, 255}};
      for (const auto &k : cases) {
        const uint32_t got = subdec::YcbcrToRgb(c, k[0], k[1], k[2]);
        int want[3];
        Decode(m, full != 0, k[0], k[1], k[2], want);
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(Channel(got, i), want[i], 1)
              << "matrix " << m.id << " full " << full << " Y " << k[0] << " Cr " << k[1] << " Cb "
              << k[2] << " channel " << i;
        }
      }
    }
  }
}

// Each matrix and range at black, white, the primaries and the secondaries:
// the corner's Y'CbCr bytes as a coder rounds them and the RGB the formula
// gives back for those bytes, rounded (so not always the corner itself:
// full-range red's Cr is held at 255).
constexpr uint32_t k601 = SUBDEC_MATRIX_BT601, k709 = SUBDEC_MATRIX_BT709,
                   k2020 = SUBDEC_MATRIX_BT2020;
constexpr uint32_t kLim = SUBDEC_RANGE_LIMITED, kFull = SUBDEC_RANGE_FULL;
const struct Corner {
  uint32_t matrix, range;
  const char *name;
  uint32_t ycrcb[3];
  int rgb[3];
} kCorners[] = {
    {k601, kLim, "black", {16, 128, 128}, {0, 0, 0}},
    {k601, kLim, "white", {235, 128, 128}, {255, 255, 255}},
    {k601, kLim, "red", {81, 240, 90}, {254, 0, 0}},
    {k601, kLim, "green", {145, 34, 54}, {0, 255, 1}},
    {k601, kLim, "blue", {41, 110, 240}, {0, 0, 255}},
    {k601, kLim, "cyan", {170, 16, 166}, {1, 255, 255}},
    {k601, kLim, "magenta", {106, 222, 202}, {255, 0, 254}},
    {k601, kLim, "yellow", {210, 146, 16}, {255, 255, 0}},
    {k601, kFull, "black", {0, 128, 128}, {0, 0, 0}},
    {k601, kFull, "white", {255, 128, 128}, {255, 255, 255}},
    {k601, kFull, "red", {76, 255, 85}, {254, 0, 0}},
    {k601, kFull, "green", {150, 21, 44}, {0, 255, 1}},
    {k601, kFull, "blue", {29, 107, 255}, {0, 0, 254}},
    {k601, kFull, "cyan", {179, 1, 171}, {1, 255, 255}},
    {k601, kFull, "magenta", {105, 235, 212}, {255, 0, 254}},
    {k601, kFull, "yellow", {226, 149, 0}, {255, 255, 0}},
    {k709, kLim, "black", {16, 128, 128}, {0, 0, 0}},
    {k709, kLim, "white", {235, 128, 128}, {255, 255, 255}},
    {k709, kLim, "red", {63, 240, 102}, {255, 1, 0}},
    {k709, kLim, "green", {173, 26, 42}, {0, 255, 1}},
    {k709, kLim, "blue", {32, 118, 240}, {1, 0, 255}},
    {k709, kLim, "cyan", {188, 16, 154}, {0, 254, 255}},
    {k709, kLim, "magenta", {78, 230, 214}, {255, 0, 254}},
    {k709, kLim, "yellow", {219, 138, 16}, {254, 255, 0}},
    {k709, kFull, "black", {0, 128, 128}, {0, 0, 0}},
    {k709, kFull, "white", {255, 128, 128}, {255, 255, 255}},
    {k709, kFull, "red", {54, 255, 99}, {254, 0, 0}},
    {k709, kFull, "green", {182, 12, 30}, {0, 255, 0}},
    {k709, kFull, "blue", {18, 116, 255}, {0, 0, 254}},
    {k709, kFull, "cyan", {201, 1, 157}, {1, 255, 255}},
    {k709, kFull, "magenta", {73, 244, 226}, {255, 0, 255}},
    {k709, kFull, "yellow", {237, 140, 1}, {255, 255, 1}},
    {k2020, kLim, "black", {16, 128, 128}, {0, 0, 0}},
    {k2020, kLim, "white", {235, 128, 128}, {255, 255, 255}},
    {k2020, kLim, "red", {74, 240, 97}, {255, 0, 1}},
    {k2020, kLim, "green", {164, 25, 47}, {0, 254, 0}},
    {k2020, kLim, "blue", {29, 119, 240}, {0, 0, 255}},
    {k2020, kLim, "cyan", {177, 16, 159}, {0, 255, 254}},
    {k2020, kLim, "magenta", {87, 231, 209}, {255, 1, 255}},
    {k2020, kLim, "yellow", {222, 137, 16}, {255, 255, 0}},
    {k2020, kFull, "black", {0, 128, 128}, {0, 0, 0}},
    {k2020, kFull, "white", {255, 128, 128}, {255, 255, 255}},
    {k2020, kFull, "red", {67, 255, 92}, {254, 0, 0}},
    {k2020, kFull, "green", {173, 11, 36}, {0, 255, 0}},
    {k2020, kFull, "blue", {15, 118, 255}, {0, 0, 254}},
    {k2020, kFull, "cyan", {188, 1, 164}, {1, 255, 255}},
    {k2020, kFull, "magenta", {82, 245, 220}, {255, 0, 255}},
    {k2020, kFull, "yellow", {240, 138, 0}, {255, 255, 0}},
};

const Matrix &MatrixOf(uint32_t id) { return kMatrices[(id - 1) % 3]; }

std::string Where(const Corner &c) {
  return std::to_string(c.matrix) + (c.range == kFull ? " full " : " limited ") + c.name;
}

TEST(Ycbcr, CornerTableIsTheFormulas) {
  const double unit[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                             {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  ASSERT_EQ(sizeof kCorners / sizeof kCorners[0], 48u);
  for (size_t i = 0; i < 48; ++i) {
    const Corner &c = kCorners[i];
    uint32_t ycc[3];
    Encode(MatrixOf(c.matrix), c.range == kFull, unit[i % 8], ycc);
    int back[3];
    Decode(MatrixOf(c.matrix), c.range == kFull, c.ycrcb[0], c.ycrcb[1], c.ycrcb[2], back);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ycc[k], c.ycrcb[k]) << Where(c) << " byte " << k;
      EXPECT_EQ(back[k], c.rgb[k]) << Where(c) << " channel " << k;
    }
  }
}

TEST(Ycbcr, SixteenBitFormLandsOnTheFormulaAtEveryCorner) {
  for (const Corner &c : kCorners) {
    const uint32_t got = subdec::YcbcrToRgb(subdec::YcbcrCoeffsFor(c.matrix, c.range), c.ycrcb[0],
                                            c.ycrcb[1], c.ycrcb[2]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Channel(got, k), c.rgb[k]) << Where(c) << " " << k;
  }
}

// Ten fraction bits round a coefficient by up to 1/2048: a step at most,
// and the PGS tables give exactly what the computed form does.
TEST(Ycbcr, TenBitFormAndPgsTablesWithinAStep) {
  for (const Corner &c : kCorners) {
    const uint32_t got =
        subdec::YcbcrToRgbAt(subdec::YcbcrCoeffs10For(c.matrix, c.range), subdec::kYcbcrBits10,
                             c.ycrcb[0], c.ycrcb[1], c.ycrcb[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Channel(got, k), c.rgb[k], 1) << Where(c) << " " << k;
    if (c.range != kLim || c.matrix == k2020) continue;
    const subdec::pgs::PgsColourTables &t =
        c.matrix == k709 ? subdec::pgs::kPgsTables709 : subdec::pgs::kPgsTables601;
    EXPECT_EQ(subdec::pgs::PgsTableToArgb(t, c.ycrcb[0], c.ycrcb[1], c.ycrcb[2], 0x5A),
              0x5A000000u | got)
        << Where(c);
  }
}

TEST(Ycbcr, RoundingAndClampingAtTheirEdges) {
  const struct {
    int32_t rounded;
    int bits;
    uint32_t want;
  } kCases[] = {{-1, 16, 0},
                {0, 16, 0},
                {65535, 16, 0},
                {65536, 16, 1},
                {255 << 16, 16, 255},
                {(256 << 16) - 1, 16, 255},
                {256 << 16, 16, 255},
                {INT32_MIN, 16, 0},
                {INT32_MAX, 16, 255},
                {-1, 10, 0},
                {1023, 10, 0},
                {1024, 10, 1},
                {(256 << 10) - 1, 10, 255},
                {256 << 10, 10, 255}};
  for (const auto &k : kCases) {
    EXPECT_EQ(subdec::YcbcrClampAt(k.rounded, k.bits), k.want) << k.rounded << " " << k.bits;
  }
  // The unrounded sum: half a step rounds up, just under it down.
  EXPECT_EQ(subdec::YcbcrRound(32767), 0u);
  EXPECT_EQ(subdec::YcbcrRound(32768), 1u);
  EXPECT_EQ(subdec::YcbcrRound(-32769), 0u);
  EXPECT_EQ(subdec::YcbcrRound(255 * 65536 + 32767), 255u);
}

TEST(Ycbcr, ChoicesOutsideTheConstantsAreInvalid) {
  EXPECT_TRUE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED));
  EXPECT_TRUE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_FULL));
  EXPECT_FALSE(subdec::YcbcrChoiceValid(4, SUBDEC_RANGE_LIMITED));
  EXPECT_FALSE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_BT601, 2));
}

}  // namespace
