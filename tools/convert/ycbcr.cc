// SPDX-License-Identifier: BSD-2-Clause
#include "ycbcr.h"

#include <algorithm>
#include <cmath>

namespace conv {

namespace {

constexpr int Fix(double v) { return static_cast<int>(v * 1024 + 0.5); }

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

struct Coefficients {
  double kr, kb;
};

Coefficients Of(Matrix m) {
  return m == Matrix::kBt709    ? Coefficients{0.2126, 0.0722}
         : m == Matrix::kBt2020 ? Coefficients{0.2627, 0.0593}
                                : Coefficients{0.299, 0.114};
}

}  // namespace

void ToRgb(Matrix m, YCbCr in, uint8_t rgb[3], bool full) {
  const Coefficients k = Of(m);
  const double kg = 1 - k.kr - k.kb;
  const double cs = full ? 1.0 : 255.0 / 224;
  const int cr_r = Fix(2 * (1 - k.kr) * cs);
  const int cb_g = Fix(2 * (1 - k.kb) * k.kb / kg * cs);
  const int cr_g = Fix(2 * (1 - k.kr) * k.kr / kg * cs);
  const int cb_b = Fix(2 * (1 - k.kb) * cs);
  const int y1 = full ? in.y * Fix(1.0) : (in.y - 16) * Fix(255.0 / 219.0);
  const int cb = in.cb - 128, cr = in.cr - 128;
  constexpr int kHalf = 1 << 9;
  rgb[0] = Clamp((y1 + cr_r * cr + kHalf) >> 10);
  rgb[1] = Clamp((y1 - cb_g * cb - cr_g * cr + kHalf) >> 10);
  rgb[2] = Clamp((y1 + cb_b * cb + kHalf) >> 10);
}

YCbCr FromRgb(Matrix m, const uint8_t rgb[3], bool full) {
  const Coefficients k = Of(m);
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double luma = k.kr * r + (1 - k.kr - k.kb) * g + k.kb * b;
  const double ys = full ? 1.0 : 219.0 / 255, cs = full ? 1.0 : 224.0 / 255;
  const double y = (full ? 0 : 16) + luma * ys;
  const double cb = 128 + (b - luma) / (2 * (1 - k.kb)) * cs;
  const double cr = 128 + (r - luma) / (2 * (1 - k.kr)) * cs;
  YCbCr best;
  int best_d = 1 << 30;
  const int y0 = static_cast<int>(std::lround(y)), cb0 = static_cast<int>(std::lround(cb)),
            cr0 = static_cast<int>(std::lround(cr));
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
