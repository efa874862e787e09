// SPDX-License-Identifier: BSD-2-Clause
#include "ycbcr.h"

#include <algorithm>
#include <cmath>

#include "host/ycbcr.h"

namespace conv {

namespace {

// Converts palette colours between Y'CbCr and RGB for a given matrix and range. ToRgb wraps the
// shared fixed-point conversion, and FromRgb inverts it by trying the entries around a
// floating-point estimate through ToRgb.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

uint32_t MatrixId(Matrix m) {
  return m == Matrix::kBt709    ? SUBDEC_MATRIX_BT709
         : m == Matrix::kBt2020 ? SUBDEC_MATRIX_BT2020
                                : SUBDEC_MATRIX_BT601;
}

}  // namespace

void ToRgb(Matrix m, YCbCr in, uint8_t rgb[3], bool full) {
  // The helper takes cr before cb, the reverse of the struct's order, and returns red in bits 16
  // to 23.
  const uint32_t v = subdec::YcbcrToRgbAt(
      subdec::YcbcrCoeffs10For(MatrixId(m), full ? SUBDEC_RANGE_FULL : SUBDEC_RANGE_LIMITED),
      subdec::kYcbcrBits10, in.y, in.cr, in.cb);
  rgb[0] = static_cast<uint8_t>(v >> 16);
  rgb[1] = static_cast<uint8_t>(v >> 8);
  rgb[2] = static_cast<uint8_t>(v);
}

YCbCr FromRgb(Matrix m, const uint8_t rgb[3], bool full) {
  const subdec::YcbcrWeights &k = subdec::YcbcrWeightsFor(MatrixId(m));
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double luma = k.kr * r + (1 - k.kr - k.kb) * g + k.kb * b;
  // Limited range spans 219 steps for luma and 224 for chroma, so white comes to y = 16 + 219 =
  // 235.
  const double ys = full ? 1.0 : 219.0 / 255, cs = full ? 1.0 : 224.0 / 255;
  const double y = (full ? 0 : 16) + luma * ys;
  const double cb = 128 + (b - luma) / (2 * (1 - k.kb)) * cs;
  const double cr = 128 + (r - luma) / (2 * (1 - k.kr)) * cs;
  YCbCr best;
  int best_d = 1 << 30;
  const int y0 = static_cast<int>(std::lround(y)), cb0 = static_cast<int>(std::lround(cb)),
            cr0 = static_cast<int>(std::lround(cr));
  // Rounding can make a neighbour convert back more closely than the estimate, so 125 candidates
  // are tried.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dcb = -2; dcb <= 2; ++dcb)
      for (int dcr = -2; dcr <= 2; ++dcr) {
        YCbCr c{Clamp(y0 + dy), Clamp(cb0 + dcb), Clamp(cr0 + dcr)};
        uint8_t back[3];
        ToRgb(m, c, back, full);
        int d = 0;
        for (int i = 0; i < 3; ++i) d += (back[i] - rgb[i]) * (back[i] - rgb[i]);
        // Ties go to the entry nearest the straight conversion.
        d = d * 64 + dy * dy + dcb * dcb + dcr * dcr;
        if (d < best_d) {
          best_d = d;
          best = c;
        }
      }
  return best;
}

}  // namespace conv
