// Palette colours: limited-range Y'CbCr and alpha to one 32-bit word, alpha
// in bits 24-31, then red, green, blue. Both decoder generations convert
// through this one function; only the matrix differs.
#ifndef SUBDEC_PGS_COLOUR_H
#define SUBDEC_PGS_COLOUR_H

#include <stdint.h>

namespace subdec {
namespace pgs {

// Coefficients scaled by 1024: luma by 255/219, the colour differences by
// 255/224 times the matrix's own factor.
struct PgsColourMatrix {
  int32_t cr_red;
  int32_t cb_green;
  int32_t cr_green;
  int32_t cb_blue;
};

constexpr PgsColourMatrix kPgsBt601 = {1634, 401, 832, 2066};
constexpr PgsColourMatrix kPgsBt709 = {1836, 218, 546, 2163};

uint32_t PgsYcbcrToArgb(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                        uint32_t alpha);

// SD video (576 lines or fewer) is BT.601, anything taller BT.709.
inline const PgsColourMatrix &PgsMatrixForHeight(uint32_t videoHeight) {
  return videoHeight > 576 ? kPgsBt709 : kPgsBt601;
}

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
