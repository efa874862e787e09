// The palette segment of the first generation: every entry's luma, colour
// differences and alpha become one 32-bit alpha-red-green-blue word, always
// with BT.601. Each segment builds a whole new 256-entry palette; entries it
// does not name stay 0, and the palette id and version are not looked at.
// The segment's layout and its entry walk are the format core's
// (pgs/core_format.h), shared with the epoch decoder; the conversion is
// pgs/colour.h's. What stays here is what this generation does with them:
// the flags, the block handed on to the display set, and the log lines
// below, whose texts and source lines are part of the interface.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/colour.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {

uint32_t PgssubYcrcbToArgb(uint32_t y, uint32_t cr, uint32_t cb, uint32_t alpha) {
  return PgsYcbcrToArgb(kPgsBt601, y, cr, cb, alpha);
}

// palette_flag goes 0 -> 2 while the segment is read, then 1, or -1 when no
// block could be made. The entries land in a table on the stack first (an
// index may come twice: the last one wins) and the table is copied into a
// fresh block of color_count words, replacing the display set's palette;
// color_count is 256 after every reset, and a count of 0 or above 256
// fails the segment rather than copy past the table. The copy goes through
// the bounds-checked calls, whose failure lines name this step.
int32_t PgssubParsePaletteSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  if (hsnd->palette_flag == 0) hsnd->palette_flag = 2;
  uint32_t colors[PGS_COLOR_COUNT] = {};
  ByteReader r = MakeReader(payload, len);
  ReaderSkip(&r, kPaletteHeaderLen);
  PgsForEachPaletteEntry(&r, [&colors](const PgsPaletteEntry &e) {
    colors[e.index] = PgssubYcrcbToArgb(e.y, e.cr, e.cb, e.alpha);
  });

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
