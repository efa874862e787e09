// SPDX-License-Identifier: BSD-2-Clause
// The chosen-colour-space conversion at the corners of the gamut, against
// the matrices' own formulas worked in floating point.
#include "host/ycbcr.h"

#include <gtest/gtest.h>
#include <math.h>

namespace {

struct Matrix {
  uint32_t id;
  double kr, kb;
};
const Matrix kMatrices[] = {{SUBDEC_MATRIX_BT601, 0.299, 0.114},
                            {SUBDEC_MATRIX_BT709, 0.2126, 0.0722},
                            {SUBDEC_MATRIX_BT2020, 0.2627, 0.0593}};

// Y'CbCr bytes of an RGB colour (each 0..1), rounded as a coder would and
// held to a byte (full-range red's Cr of 255.5 is stored as 255).
void Encode(const Matrix &m, bool full, const double rgb[3], uint32_t out[3]) {
  const double y = m.kr * rgb[0] + (1 - m.kr - m.kb) * rgb[1] + m.kb * rgb[2];
  const double cb = (rgb[2] - y) / (2 * (1 - m.kb));
  const double cr = (rgb[0] - y) / (2 * (1 - m.kr));
  const double ys = full ? 255 : 219, cs = full ? 255 : 224, yo = full ? 0 : 16;
  const double v[3] = {yo + ys * y, 128 + cs * cr, 128 + cs * cb};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint32_t>(fmin(255, fmax(0, lround(v[i]))));
}

// The inverse, rounded and held to 0..255.
void Decode(const Matrix &m, bool full, uint32_t y8, uint32_t cr8, uint32_t cb8, int out[3]) {
  const double ys = full ? 255 : 219, cs = full ? 255 : 224, yo = full ? 0 : 16;
  const double y = (y8 - yo) / ys, cr = (cr8 - 128.0) / cs, cb = (cb8 - 128.0) / cs;
  const double r = y + 2 * (1 - m.kr) * cr, b = y + 2 * (1 - m.kb) * cb;
  const double g = (y - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
  const double v[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(fmin(255, fmax(0, lround(255 * v[i]))));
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

TEST(Ycbcr, ChoicesOutsideTheConstantsAreInvalid) {
  EXPECT_TRUE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_AUTO, SUBDEC_RANGE_LIMITED));
  EXPECT_TRUE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_BT2020, SUBDEC_RANGE_FULL));
  EXPECT_FALSE(subdec::YcbcrChoiceValid(4, SUBDEC_RANGE_LIMITED));
  EXPECT_FALSE(subdec::YcbcrChoiceValid(SUBDEC_MATRIX_BT601, 2));
}

}  // namespace
