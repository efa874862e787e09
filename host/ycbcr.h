// Y'CbCr to full-range RGB for any matrix and range the caller may choose.
// The handles keep their own faster tables for what they do by default;
// this is the path of an explicit choice, one palette entry at a time.
#ifndef SUBDEC_HOST_YCBCR_H
#define SUBDEC_HOST_YCBCR_H

#include <stdint.h>

#include "subdec/colour_space.h"

namespace subdec {

// Coefficients scaled by 65536; the colour differences subtract in green.
struct YcbcrCoeffs {
  int32_t yScale;
  int32_t yOffset;
  int32_t crRed, cbGreen, crGreen, cbBlue;
};

constexpr int32_t YcbcrFixed(double v) { return static_cast<int32_t>(v * 65536.0 + 0.5); }

constexpr YcbcrCoeffs MakeYcbcrCoeffs(double kr, double kb, bool full) {
  const double kg = 1.0 - kr - kb;
  const double ys = full ? 1.0 : 255.0 / 219.0;
  const double cs = full ? 1.0 : 255.0 / 224.0;
  return YcbcrCoeffs{YcbcrFixed(ys),
                     full ? 0 : 16,
                     YcbcrFixed(2.0 * (1.0 - kr) * cs),
                     YcbcrFixed(2.0 * kb * (1.0 - kb) / kg * cs),
                     YcbcrFixed(2.0 * kr * (1.0 - kr) / kg * cs),
                     YcbcrFixed(2.0 * (1.0 - kb) * cs)};
}

// [matrix - 1][range]: BT.601, BT.709, BT.2020 by limited and full.
inline constexpr YcbcrCoeffs kYcbcrCoeffs[3][2] = {
    {MakeYcbcrCoeffs(0.299, 0.114, false), MakeYcbcrCoeffs(0.299, 0.114, true)},
    {MakeYcbcrCoeffs(0.2126, 0.0722, false), MakeYcbcrCoeffs(0.2126, 0.0722, true)},
    {MakeYcbcrCoeffs(0.2627, 0.0593, false), MakeYcbcrCoeffs(0.2627, 0.0593, true)},
};

constexpr bool YcbcrChoiceValid(uint32_t matrix, uint32_t range) {
  return matrix <= SUBDEC_MATRIX_BT2020 && range <= SUBDEC_RANGE_FULL;
}

// matrix is not SUBDEC_MATRIX_AUTO here: the caller resolves it first.
constexpr const YcbcrCoeffs &YcbcrCoeffsFor(uint32_t matrix, uint32_t range) {
  return kYcbcrCoeffs[(matrix - 1u) % 3u][range & 1u];
}

// Rounded and held to 0..255; the sums stay well inside 32 bits.
constexpr uint32_t YcbcrRound(int32_t sum) {
  return sum <= -32768
             ? 0u
             : (sum >= 255 * 65536 + 32768 ? 255u : static_cast<uint32_t>(sum + 32768) >> 16);
}

// Red in bits 16-23, green 8-15, blue 0-7; the bytes' values taken as given.
constexpr uint32_t YcbcrToRgb(const YcbcrCoeffs &c, uint32_t y, uint32_t cr, uint32_t cb) {
  const int32_t l = c.yScale * (static_cast<int32_t>(y & 0xFFu) - c.yOffset);
  const int32_t dr = static_cast<int32_t>(cr & 0xFFu) - 128;
  const int32_t db = static_cast<int32_t>(cb & 0xFFu) - 128;
  return (YcbcrRound(l + c.crRed * dr) << 16) |
         (YcbcrRound(l - c.cbGreen * db - c.crGreen * dr) << 8) | YcbcrRound(l + c.cbBlue * db);
}

}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
