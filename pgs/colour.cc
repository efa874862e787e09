#include "pgs/colour.h"

#include "pgs/clamp_table.h"

namespace subdec {
namespace pgs {
namespace {

// floor(sum / 1024) clamped to 0..255. The sum is shifted up by 1024 * 1024
// first, so the shift works on a non-negative value and lands directly on the
// table index 1024 + floor(sum / 1024).
uint32_t ClampScaled(int32_t sum) {
  int32_t index = (sum + PGS_CLAMP_TABLE_ZERO * 1024) >> 10;
  if (index < 0) index = 0;
  if (index >= static_cast<int32_t>(PGS_CLAMP_TABLE_SIZE)) index = PGS_CLAMP_TABLE_SIZE - 1;
  return g_pgsClampTable.value[index];
}

}  // namespace

uint32_t PgsYcbcrToArgbComputed(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                                uint32_t alpha) {
  // 18560 is 1192 * 16 less the rounding half 512.
  int32_t s = 1192 * static_cast<int32_t>(y) - 18560;
  int32_t dr = static_cast<int32_t>(cr) - 128;
  int32_t db = static_cast<int32_t>(cb) - 128;
  uint32_t red = ClampScaled(s + m.cr_red * dr);
  uint32_t green = ClampScaled(s - m.cb_green * db - m.cr_green * dr);
  uint32_t blue = ClampScaled(s + m.cb_blue * db);
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
