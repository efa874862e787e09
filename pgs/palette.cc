// The palette segment: every entry's luma, colour differences and alpha
// become one 32-bit alpha-red-green-blue word. Each segment builds a whole
// new 256-entry palette; entries it does not name stay 0.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/clamp_table.h"
#include "pgs/cursor.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kPaletteHeaderLen = 2;  // palette id and version
constexpr uint32_t kPaletteEntryLen = 5;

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

uint32_t PgssubYcrcbToArgb(uint32_t y, uint32_t cr, uint32_t cb, uint32_t alpha) {
  // BT.601 limited range to full range, coefficients scaled by 1024; 18560 is
  // 1192 * 16 less the rounding half 512.
  int32_t s = 1192 * static_cast<int32_t>(y) - 18560;
  int32_t dr = static_cast<int32_t>(cr) - 128;
  int32_t db = static_cast<int32_t>(cb) - 128;
  uint32_t red = ClampScaled(s + 1634 * dr);
  uint32_t green = ClampScaled(s - 401 * db - 832 * dr);
  uint32_t blue = ClampScaled(s + 2066 * db);
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

int32_t PgssubParsePaletteSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  if (hsnd->palette_flag == 0) hsnd->palette_flag = 2;
  uint32_t colors[PGS_COLOR_COUNT] = {};
  Cursor c = MakeCursor(payload, len);
  CursorSkip(&c, kPaletteHeaderLen);
  while (CursorRemaining(c) >= kPaletteEntryLen) {
    uint32_t index = CursorReadByte(&c);
    uint32_t y = CursorReadByte(&c);
    uint32_t cr = CursorReadByte(&c);
    uint32_t cb = CursorReadByte(&c);
    uint32_t alpha = CursorReadByte(&c);
    colors[index] = PgssubYcrcbToArgb(y, cr, cb, alpha);
  }

  free(hsnd->cur_format.palette);
  hsnd->cur_format.palette = nullptr;
  uint32_t count = hsnd->cur_format.color_count;
  // The local table holds 256 words; a larger count would copy past it.
  uint32_t *block = count == 0 || count > PGS_COLOR_COUNT
                        ? nullptr
                        : static_cast<uint32_t *>(malloc(count * sizeof(uint32_t)));
  if (block == nullptr) {
    hsnd->palette_flag = -1;
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePaletteSegment", "Error: parse palette fail!\n");
    return 1;
  }
  size_t bytes = count * sizeof(uint32_t);
  SUBDEC_MEMSET_S("PgssubParsePaletteSegment", block, bytes, 0, bytes);
  SUBDEC_MEMCPY_S("PgssubParsePaletteSegment", block, bytes, colors, bytes);
  hsnd->cur_format.palette = block;
  hsnd->palette_flag = 1;
  return 0;
}

}  // namespace pgs
}  // namespace subdec
