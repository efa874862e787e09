// The palette segment: every entry's luma, colour differences and alpha
// become one 32-bit alpha-red-green-blue word. Each segment builds a whole
// new 256-entry palette; entries it does not name stay 0.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/colour.h"
#include "pgs/cursor.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kPaletteHeaderLen = 2;  // palette id and version
constexpr uint32_t kPaletteEntryLen = 5;

}  // namespace

uint32_t PgssubYcrcbToArgb(uint32_t y, uint32_t cr, uint32_t cb, uint32_t alpha) {
  // This generation converts every palette with BT.601.
  return PgsYcbcrToArgb(kPgsBt601, y, cr, cb, alpha);
}

int32_t PgssubParsePaletteSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  if (hsnd->palette_flag == 0) hsnd->palette_flag = 2;
  uint32_t colors[PGS_COLOR_COUNT] = {};
  Cursor c = MakeCursor(payload, len);
  CursorSkip(&c, kPaletteHeaderLen);
  // Every whole entry at once, through the conversion tables: the bytes are
  // read where they stand instead of one cursor call per field. This
  // generation converts every palette with BT.601 (as PgssubYcrcbToArgb).
  static_assert(kPaletteEntryLen == kPgsPaletteEntryLen, "entry layout");
  const uint32_t entryBytes = CursorRemaining(c);
  const uint8_t *entries = entryBytes != 0 ? payload + c.pos : payload;
  CursorSkip(&c, PgsConvertEntries(kPgsBt601, entries, entryBytes, colors));
  // The cursor stands after the last whole entry.

  free(hsnd->cur_format.palette);
  hsnd->cur_format.palette = nullptr;
  uint32_t count = hsnd->cur_format.color_count;
  // The local table holds 256 words; a larger count would copy past it.
  uint32_t *block = count == 0 || count > PGS_COLOR_COUNT
                        ? nullptr
                        : static_cast<uint32_t *>(PlainMalloc(count * sizeof(uint32_t)));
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

// SPDX-License-Identifier: BSD-2-Clause
