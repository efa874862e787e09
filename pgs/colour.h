// Palette colours: limited-range Y'CbCr and alpha to one 32-bit word, alpha
// in bits 24-31, then red, green, blue. Both decoder generations convert
// through this one function; only the matrix differs. The coefficients and
// the rounding are host/ycbcr.h's at 10 fraction bits; for the two matrices
// the decoders use, the products are read from tables the compiler builds
// from them and the call is inline: a palette segment of 256 entries is then
// a few table loads per entry, not a call and three multiplications.
#ifndef SUBDEC_PGS_COLOUR_H
#define SUBDEC_PGS_COLOUR_H

#include <stdint.h>

#include "host/ycbcr.h"
#include "pgs/clamp_table.h"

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

constexpr int kPgsColourBits = kYcbcrBits10;

constexpr PgsColourMatrix PgsMatrixOf(const YcbcrCoeffs &c) {
  return PgsColourMatrix{c.crRed, c.cbGreen, c.crGreen, c.cbBlue};
}

// The limited-range luma every PGS matrix shares.
inline constexpr YcbcrCoeffs kPgsLuma = YcbcrCoeffs10For(SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED);

constexpr YcbcrCoeffs PgsCoeffsOf(const PgsColourMatrix &m) {
  return YcbcrCoeffs{kPgsLuma.yScale, kPgsLuma.yOffset, m.cr_red,
                     m.cb_green,      m.cr_green,       m.cb_blue};
}

inline constexpr PgsColourMatrix kPgsBt601 =
    PgsMatrixOf(YcbcrCoeffs10For(SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED));
inline constexpr PgsColourMatrix kPgsBt709 =
    PgsMatrixOf(YcbcrCoeffs10For(SUBDEC_MATRIX_BT709, SUBDEC_RANGE_LIMITED));

// The words of every stream ever decoded hang on these figures: a change of
// the formulas that moved one of them would move colours.
static_assert(kPgsLuma.yScale == 1192 && kPgsLuma.yOffset == 16 && kPgsBt601.cr_red == 1634 &&
                  kPgsBt601.cb_green == 401 && kPgsBt601.cr_green == 832 &&
                  kPgsBt601.cb_blue == 2066 && kPgsBt709.cr_red == 1836 &&
                  kPgsBt709.cb_green == 218 && kPgsBt709.cr_green == 546 &&
                  kPgsBt709.cb_blue == 2163,
              "the PGS coefficients");

// Any matrix, computed (the values taken as bytes): what the tables below
// hold.
uint32_t PgsYcbcrToArgbComputed(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                                uint32_t alpha);

// Each coefficient's product with every byte value, the luma offset and the
// rounding half folded into the luma term.
struct PgsColourTables {
  int32_t luma[256];
  int32_t crRed[256], cbGreen[256], crGreen[256], cbBlue[256];
};

constexpr PgsColourTables PgsMakeColourTables(const PgsColourMatrix &m) {
  PgsColourTables t{{}, {}, {}, {}, {}};
  for (int32_t v = 0; v < 256; ++v) {
    t.luma[v] = YcbcrLumaTermAt(kPgsLuma, kPgsColourBits, static_cast<uint32_t>(v));
    t.crRed[v] = m.cr_red * (v - 128);
    t.cbGreen[v] = m.cb_green * (v - 128);
    t.crGreen[v] = m.cr_green * (v - 128);
    t.cbBlue[v] = m.cb_blue * (v - 128);
  }
  return t;
}

inline constexpr PgsColourTables kPgsTables601 = PgsMakeColourTables(kPgsBt601);
inline constexpr PgsColourTables kPgsTables709 = PgsMakeColourTables(kPgsBt709);

// floor(sum / 1024) as an index of the clamp table.
constexpr int32_t PgsClampIndex(int32_t sum) { return (sum + PGS_CLAMP_TABLE_ZERO * 1024) >> 10; }

constexpr bool PgsClampInside(int32_t sum) {
  return PgsClampIndex(sum) >= 0 && PgsClampIndex(sum) < static_cast<int32_t>(PGS_CLAMP_TABLE_SIZE);
}

// Every table grows with the byte value, so the extreme sums come from the
// ends: where they index the clamp table, every sum of byte values does, and
// the table path needs no bound check.
constexpr bool PgsTableSumsInside(const PgsColourTables &t) {
  return PgsClampInside(t.luma[0] + t.crRed[0]) && PgsClampInside(t.luma[255] + t.crRed[255]) &&
         PgsClampInside(t.luma[0] - t.cbGreen[255] - t.crGreen[255]) &&
         PgsClampInside(t.luma[255] - t.cbGreen[0] - t.crGreen[0]) &&
         PgsClampInside(t.luma[0] + t.cbBlue[0]) && PgsClampInside(t.luma[255] + t.cbBlue[255]);
}
static_assert(PgsTableSumsInside(kPgsTables601) && PgsTableSumsInside(kPgsTables709),
              "the sums of byte values index the clamp table directly");

constexpr bool PgsSameMatrix(const PgsColourMatrix &a, const PgsColourMatrix &b) {
  return a.cr_red == b.cr_red && a.cb_green == b.cb_green && a.cr_green == b.cr_green &&
         a.cb_blue == b.cb_blue;
}

// The conversion through one matrix's tables; y, cr and cb are bytes.
inline uint32_t PgsTableToArgb(const PgsColourTables &t, uint32_t y, uint32_t cr, uint32_t cb,
                               uint32_t alpha) {
  y &= 0xFFu;
  cr &= 0xFFu;
  cb &= 0xFFu;
  const int32_t s = t.luma[y];
  const uint32_t red = g_pgsClampTable.value[PgsClampIndex(s + t.crRed[cr])];
  const uint32_t green = g_pgsClampTable.value[PgsClampIndex(s - t.cbGreen[cb] - t.crGreen[cr])];
  const uint32_t blue = g_pgsClampTable.value[PgsClampIndex(s + t.cbBlue[cb])];
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

inline uint32_t PgsYcbcrToArgb(const PgsColourMatrix &m, uint32_t y, uint32_t cr, uint32_t cb,
                               uint32_t alpha) {
  const PgsColourTables *t = PgsSameMatrix(m, kPgsBt709)   ? &kPgsTables709
                             : PgsSameMatrix(m, kPgsBt601) ? &kPgsTables601
                                                           : nullptr;
  if (t == nullptr) return PgsYcbcrToArgbComputed(m, y, cr, cb, alpha);
  return PgsTableToArgb(*t, y, cr, cb, alpha);
}

// SD video (576 lines or fewer) is BT.601, anything taller BT.709.
inline const PgsColourMatrix &PgsMatrixForHeight(uint32_t videoHeight) {
  return videoHeight > 576 ? kPgsBt709 : kPgsBt601;
}

// The tables of PgsMatrixForHeight's matrix.
inline const PgsColourTables &PgsTablesForHeight(uint32_t videoHeight) {
  return videoHeight > 576 ? kPgsTables709 : kPgsTables601;
}

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
