// SPDX-License-Identifier: BSD-2-Clause
// Y'CbCr as PGS palettes carry it (limited range unless @p full), both ways.
// The forward direction is host/ycbcr.h's at 10 fraction bits, the PGS
// decoder's own conversion, so the reverse can search for the entry that a
// reader turns back into the colour.
#ifndef SUBDEC_CONVERT_YCBCR_H
#define SUBDEC_CONVERT_YCBCR_H

#include <cstdint>

#include "caption.h"

namespace conv {

struct YCbCr {
  uint8_t y = 16, cb = 128, cr = 128;
};

void ToRgb(Matrix m, YCbCr in, uint8_t rgb[3], bool full = false);

// The entry whose conversion under @p m lands nearest to @p rgb (exactly on
// it when some entry does).
YCbCr FromRgb(Matrix m, const uint8_t rgb[3], bool full = false);

}  // namespace conv

#endif  // SUBDEC_CONVERT_YCBCR_H
