// SPDX-License-Identifier: BSD-2-Clause
// The textbook Y'CbCr formulas worked in floating point, for the tests to
// hold the library's fixed-point conversions to. Nothing here comes from
// host/ycbcr.h: the two must be found equal, not made so.
#ifndef SUBDEC_TESTS_SUPPORT_YCBCR_REFERENCE_H
#define SUBDEC_TESTS_SUPPORT_YCBCR_REFERENCE_H

#include <math.h>
#include <stdint.h>

#include "subdec/colour_space.h"

namespace ycbcrref {

struct Matrix {
  uint32_t id;  // SUBDEC_MATRIX_*
  double kr, kb;
};
constexpr Matrix kBt601 = {SUBDEC_MATRIX_BT601, 0.299, 0.114};
constexpr Matrix kBt709 = {SUBDEC_MATRIX_BT709, 0.2126, 0.0722};
constexpr Matrix kBt2020 = {SUBDEC_MATRIX_BT2020, 0.2627, 0.0593};
inline constexpr Matrix kMatrices[3] = {kBt601, kBt709, kBt2020};

struct Ycc {
  uint8_t y, cr, cb;
};

// R'G'B' in 0..1 to the nearest code values of the matrix and range.
inline Ycc Encode(const Matrix &m, bool full, double r, double g, double b) {
  const double y = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
  const double pb = (b - y) / (2 * (1 - m.kb)), pr = (r - y) / (2 * (1 - m.kr));
  const double ys = full ? 255 : 219, yo = full ? 0 : 16, cs = full ? 255 : 224;
  // Full-range colour differences reach 255.5 at the primaries: held to 255.
  auto code = [](double v) { return static_cast<uint8_t>(v > 255 ? 255 : lround(v)); };
  return Ycc{code(yo + ys * y), code(128 + cs * pr), code(128 + cs * pb)};
}

// Code values (any bytes) back to 8-bit full-range RGB: the standard
// inverse, rounded and held to 0..255.
inline void Decode(const Matrix &m, bool full, Ycc c, uint8_t rgb[3]) {
  const double ys = full ? 255 : 219, yo = full ? 0 : 16, cs = full ? 255 : 224;
  const double y = (c.y - yo) / ys, pb = (c.cb - 128) / cs, pr = (c.cr - 128) / cs;
  const double r = y + 2 * (1 - m.kr) * pr, b = y + 2 * (1 - m.kb) * pb;
  const double g = (y - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
  const double v[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    const long s = lround(v[i] * 255);
    rgb[i] = static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
  }
}

}  // namespace ycbcrref

#endif
