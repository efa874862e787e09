// Y'CbCr to full-range RGB: the one home of the formulas. Each matrix's
// weights, the scale of limited and full range, the fixed-point rounding and
// the clamping are here; the handles' faster tables (pgs/colour.h) are built
// from these coefficients, and the tools convert through the same calls.
// Two precisions are in use: 16 fraction bits for an explicit choice of
// colour space, one palette entry at a time, and 10 for the PGS tables and
// the tools that must land on exactly what a PGS reader shows.
#ifndef SUBDEC_HOST_YCBCR_H
#define SUBDEC_HOST_YCBCR_H

#include <stdint.h>

#include "subdec/colour_space.h"

namespace subdec {

// Kr and Kb of a matrix; Kg is what is left of 1.
struct YcbcrWeights {
  double kr, kb;
};

// [matrix - 1]: BT.601, BT.709, BT.2020.
inline constexpr YcbcrWeights kYcbcrWeights[3] = {
    {0.299, 0.114}, {0.2126, 0.0722}, {0.2627, 0.0593}};

// matrix is not SUBDEC_MATRIX_AUTO here: the caller resolves it first.
constexpr const YcbcrWeights &YcbcrWeightsFor(uint32_t matrix) {
  return kYcbcrWeights[(matrix - 1u) % 3u];
}

// Coefficients scaled by 2^bits; the colour differences subtract in green.
struct YcbcrCoeffs {
  int32_t yScale;
  int32_t yOffset;
  int32_t crRed, cbGreen, crGreen, cbBlue;
};

constexpr int32_t YcbcrFixedAt(double v, int bits) {
  return static_cast<int32_t>(v * static_cast<double>(1 << bits) + 0.5);
}

constexpr int32_t YcbcrFixed(double v) { return YcbcrFixedAt(v, 16); }

// Limited range spans 219 steps of luma from 16 and 224 of each colour
// difference; full range all 255 from 0.
constexpr YcbcrCoeffs MakeYcbcrCoeffsAt(double kr, double kb, bool full, int bits) {
  const double kg = 1.0 - kr - kb;
  const double ys = full ? 1.0 : 255.0 / 219.0;
  const double cs = full ? 1.0 : 255.0 / 224.0;
  return YcbcrCoeffs{YcbcrFixedAt(ys, bits),
                     full ? 0 : 16,
                     YcbcrFixedAt(2.0 * (1.0 - kr) * cs, bits),
                     YcbcrFixedAt(2.0 * kb * (1.0 - kb) / kg * cs, bits),
                     YcbcrFixedAt(2.0 * kr * (1.0 - kr) / kg * cs, bits),
                     YcbcrFixedAt(2.0 * (1.0 - kb) * cs, bits)};
}

constexpr YcbcrCoeffs MakeYcbcrCoeffs(double kr, double kb, bool full) {
  return MakeYcbcrCoeffsAt(kr, kb, full, 16);
}

// A matrix and range by their constants, at any precision (for tables the
// compiler builds; at run time the arrays below are the cheap way).
constexpr YcbcrCoeffs YcbcrCoeffsAt(uint32_t matrix, uint32_t range, int bits) {
  return MakeYcbcrCoeffsAt(YcbcrWeightsFor(matrix).kr, YcbcrWeightsFor(matrix).kb,
                           range == SUBDEC_RANGE_FULL, bits);
}

// [matrix - 1][range]: BT.601, BT.709, BT.2020 by limited and full.
inline constexpr YcbcrCoeffs kYcbcrCoeffs[3][2] = {
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT601, 0, 16), YcbcrCoeffsAt(SUBDEC_MATRIX_BT601, 1, 16)},
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT709, 0, 16), YcbcrCoeffsAt(SUBDEC_MATRIX_BT709, 1, 16)},
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT2020, 0, 16), YcbcrCoeffsAt(SUBDEC_MATRIX_BT2020, 1, 16)},
};

// The same at 10 fraction bits.
constexpr int kYcbcrBits10 = 10;
inline constexpr YcbcrCoeffs kYcbcrCoeffs10[3][2] = {
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT601, 0, 10), YcbcrCoeffsAt(SUBDEC_MATRIX_BT601, 1, 10)},
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT709, 0, 10), YcbcrCoeffsAt(SUBDEC_MATRIX_BT709, 1, 10)},
    {YcbcrCoeffsAt(SUBDEC_MATRIX_BT2020, 0, 10), YcbcrCoeffsAt(SUBDEC_MATRIX_BT2020, 1, 10)},
};

constexpr bool YcbcrChoiceValid(uint32_t matrix, uint32_t range) {
  return matrix <= SUBDEC_MATRIX_BT2020 && range <= SUBDEC_RANGE_FULL;
}

// matrix is not SUBDEC_MATRIX_AUTO here: the caller resolves it first.
constexpr const YcbcrCoeffs &YcbcrCoeffsFor(uint32_t matrix, uint32_t range) {
  return kYcbcrCoeffs[(matrix - 1u) % 3u][range & 1u];
}

constexpr const YcbcrCoeffs &YcbcrCoeffs10For(uint32_t matrix, uint32_t range) {
  return kYcbcrCoeffs10[(matrix - 1u) % 3u][range & 1u];
}

// The half that rounds, and the luma term it is folded into: every channel
// is this plus its colour-difference terms.
constexpr int32_t YcbcrLumaTermAt(const YcbcrCoeffs &c, int bits, uint32_t y) {
  return c.yScale * (static_cast<int32_t>(y & 0xFFu) - c.yOffset) + (1 << (bits - 1));
}

// A luma term plus colour differences, over 2^bits and held to 0..255. The
// sums stay well inside 32 bits for byte values.
constexpr uint32_t YcbcrClampAt(int32_t rounded, int bits) {
  return rounded < 0 ? 0u
                     : (rounded >= 256 << bits ? 255u : static_cast<uint32_t>(rounded) >> bits);
}

// The unrounded sum, rounded and held to 0..255 (16 fraction bits).
constexpr uint32_t YcbcrRound(int32_t sum) { return YcbcrClampAt(sum + 32768, 16); }

// Red in bits 16-23, green 8-15, blue 0-7; the bytes' values taken as given.
constexpr uint32_t YcbcrToRgbAt(const YcbcrCoeffs &c, int bits, uint32_t y, uint32_t cr,
                                uint32_t cb) {
  const int32_t l = YcbcrLumaTermAt(c, bits, y);
  const int32_t dr = static_cast<int32_t>(cr & 0xFFu) - 128;
  const int32_t db = static_cast<int32_t>(cb & 0xFFu) - 128;
  return (YcbcrClampAt(l + c.crRed * dr, bits) << 16) |
         (YcbcrClampAt(l - c.cbGreen * db - c.crGreen * dr, bits) << 8) |
         YcbcrClampAt(l + c.cbBlue * db, bits);
}

constexpr uint32_t YcbcrToRgb(const YcbcrCoeffs &c, uint32_t y, uint32_t cr, uint32_t cb) {
  return YcbcrToRgbAt(c, 16, y, cr, cb);
}

}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
