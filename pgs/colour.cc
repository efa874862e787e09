// SPDX-License-Identifier: BSD-2-Clause
#include "pgs/colour.h"

#include "host/ycbcr.h"

namespace subdec {
namespace pgs {

// Converts colours for matrices without tables, pairing m's chroma factors with the shared
// limited-range luma.
uint32_t PgsYcbcrToArgbComputed(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                                uint32_t alpha) {
  // Only alpha's low eight bits survive the shift: 0x1FF packs as 0xFF.
  return (alpha << 24) | YcbcrToRgbAt(PgsCoeffsOf(m), kPgsColourBits, y, cr, cb);
}

}  // namespace pgs
}  // namespace subdec
