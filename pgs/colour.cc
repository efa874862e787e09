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

// Each coefficient's product with every byte value, the offsets folded in:
// a palette entry then costs table loads and adds, the same sums as
// PgsYcbcrToArgb computes.
struct ColourTables {
  int32_t luma[256];  // 1192 y - 18560
  int32_t crRed[256], cbGreen[256], crGreen[256], cbBlue[256];
};

constexpr ColourTables MakeTables(const PgsColourMatrix &m) {
  ColourTables t{{}, {}, {}, {}, {}};
  for (int32_t v = 0; v < 256; ++v) {
    t.luma[v] = 1192 * v - 18560;
    t.crRed[v] = m.cr_red * (v - 128);
    t.cbGreen[v] = m.cb_green * (v - 128);
    t.crGreen[v] = m.cr_green * (v - 128);
    t.cbBlue[v] = m.cb_blue * (v - 128);
  }
  return t;
}

constexpr ColourTables kTables601 = MakeTables(kPgsBt601);
constexpr ColourTables kTables709 = MakeTables(kPgsBt709);

constexpr int32_t IndexOf(int32_t sum) { return (sum + PGS_CLAMP_TABLE_ZERO * 1024) >> 10; }
constexpr bool Inside(int32_t sum) {
  return IndexOf(sum) >= 0 && IndexOf(sum) < static_cast<int32_t>(PGS_CLAMP_TABLE_SIZE);
}
// Every table grows with the byte value, so the extreme sums come from the
// ends: where they index the clamp table, every sum of byte values does.
constexpr bool TableSumsInside(const ColourTables &t) {
  return Inside(t.luma[0] + t.crRed[0]) && Inside(t.luma[255] + t.crRed[255]) &&
         Inside(t.luma[0] - t.cbGreen[255] - t.crGreen[255]) &&
         Inside(t.luma[255] - t.cbGreen[0] - t.crGreen[0]) && Inside(t.luma[0] + t.cbBlue[0]) &&
         Inside(t.luma[255] + t.cbBlue[255]);
}
static_assert(TableSumsInside(kTables601) && TableSumsInside(kTables709),
              "the sums of byte values index the clamp table directly");

inline uint32_t Clamped(int32_t sum) { return g_pgsClampTable.value[IndexOf(sum)]; }

bool SameMatrix(const PgsColourMatrix &a, const PgsColourMatrix &b) {
  return a.cr_red == b.cr_red && a.cb_green == b.cb_green && a.cr_green == b.cr_green &&
         a.cb_blue == b.cb_blue;
}

}  // namespace

uint32_t PgsYcbcrToArgb(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                        uint32_t alpha) {
  const ColourTables *t = SameMatrix(m, kPgsBt709)   ? &kTables709
                          : SameMatrix(m, kPgsBt601) ? &kTables601
                                                     : nullptr;
  if (t != nullptr && (y | cr | cb) < 256) {
    const int32_t s = t->luma[y];
    const uint32_t red = Clamped(s + t->crRed[cr]);
    const uint32_t green = Clamped(s - t->cbGreen[cb] - t->crGreen[cr]);
    const uint32_t blue = Clamped(s + t->cbBlue[cb]);
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
  }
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
