// Completion of a display set: the new subtitle, or the last one shown
// again, is copied into the caller's record with fresh blocks; a composition
// without objects empties the bitmap; then the handle is reset.
#include <stddef.h>
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {

void CopyFormatFields(PgsBitmapFormat *to, const PgsBitmapFormat &from) {
  to->x = from.x;
  to->y = from.y;
  to->width = from.width;
  to->height = from.height;
  to->video_width = from.video_width;
  to->video_height = from.video_height;
  to->bits_per_pixel = from.bits_per_pixel;
  to->bits_per_color = from.bits_per_color;
  to->color_count = from.color_count;
}

// A palette block of count words, or null (count 0 or over 256).
uint32_t *AllocPalette(uint32_t count) {
  if (count == 0 || count > PGS_COLOR_COUNT) return nullptr;
  return static_cast<uint32_t *>(PlainMalloc(count * sizeof(uint32_t)));
}

namespace {

// reserved and size, the two words cleared when a composition has no objects.
constexpr size_t kDataHeadLen = 2 * sizeof(uint32_t);
static_assert(offsetof(PgsBitmapData, pts) >= kDataHeadLen, "reserved and size come first");

// Copies size bytes from src into dest (of size bytes), or zeroes dest when
// there is no source.
void CopyOrZero(const char *step, void *dest, const void *src, size_t size) {
  if (src != nullptr) {
    SUBDEC_MEMCPY_S(step, dest, size, src, size);
  } else {
    SUBDEC_MEMSET_S(step, dest, size, 0, size);
  }
}

// Moves the last subtitle into cur_data and cur_format. *ownPosition tells
// whether the position stays this display set's (it brought a palette).
bool PgsSubGetLasData(PGSDecode_Handle *hsnd, bool *ownPosition) {
  PgsBitmapData *cur = &hsnd->cur_data;
  PgsBitmapData *last = &hsnd->last_data;
  PgsKept *k = &hsnd->kept;
  cur->reserved = last->reserved;
  cur->size = last->size;
  cur->pts = last->pts;
  // A bitmap this display set decoded is not shown; release it, not leak it.
  PgssubDropPending(hsnd);
  PgsKeepSpare(hsnd, cur->pixels, k->cur_capacity);
  cur->pixels = nullptr;
  k->cur_capacity = 0;
  if (cur->size == 0) return false;
  if (last->pixels != nullptr) {
    // The last bitmap comes back as it is: moved, not copied.
    cur->pixels = last->pixels;
    k->cur_capacity = k->last_capacity;
  } else {
    cur->pixels = static_cast<uint8_t *>(PlainMalloc(cur->size));
    if (cur->pixels == nullptr) return false;
    k->cur_capacity = cur->size;
    SUBDEC_MEMSET_S("PgsSubGetLasData", cur->pixels, cur->size, 0, cur->size);
  }
  k->cur_object_id = k->last_object_id;
  last->pixels = nullptr;
  k->last_capacity = 0;
  SUBDEC_MEMSET_S("PgsSubGetLasData", last, sizeof *last, 0, sizeof *last);

  PgsBitmapFormat *curFormat = &hsnd->cur_format;
  PgsBitmapFormat *lastFormat = &hsnd->last_format;
  curFormat->width = lastFormat->width;
  curFormat->height = lastFormat->height;
  // A palette segment of this display set overrides the last palette.
  *ownPosition = curFormat->palette != nullptr;
  if (curFormat->palette != nullptr) return true;

  CopyFormatFields(curFormat, *lastFormat);
  const uint32_t count = curFormat->color_count;
  uint32_t *palette = nullptr;
  if (count != 0 && count <= PGS_COLOR_COUNT && lastFormat->palette != nullptr) {
    // The last palette comes back as it is: moved, not copied.
    palette = lastFormat->palette;
    lastFormat->palette = nullptr;
  } else {
    palette = AllocPalette(count);
    if (palette != nullptr) {
      SUBDEC_MEMSET_S("PgsSubGetLasData", palette, count * sizeof(uint32_t), 0,
                      count * sizeof(uint32_t));
    }
  }
  if (palette == nullptr) {
    curFormat->palette = nullptr;
    free(cur->pixels);
    cur->pixels = nullptr;
    k->cur_capacity = 0;
    SUBDEC_MEMSET_S("PgsSubGetLasData", cur, sizeof *cur, 0, sizeof *cur);
    cur->size = 0;
    return false;
  }
  free(lastFormat->palette);
  lastFormat->palette = nullptr;
  SUBDEC_MEMSET_S("PgsSubGetLasData", lastFormat, sizeof *lastFormat, 0, sizeof *lastFormat);
  curFormat->palette = palette;
  return true;
}

// Fills the caller's record from cur_data and cur_format with fresh blocks.
// On failure the record is left zeroed, holding no block.
bool PgsSubNewSubData(PGSDecode_Handle *hsnd, PgsSubData *out) {
  // What the record held is the caller's: it is overwritten, not released.
  SUBDEC_MEMSET_S("PgsSubNewSubData", out, sizeof *out, 0, sizeof *out);
  out->data.pixels = nullptr;
  out->format.palette = nullptr;
  out->format.reserved = nullptr;
  const PgsBitmapData &cur = hsnd->cur_data;
  const PgsBitmapFormat &curFormat = hsnd->cur_format;
  if (cur.size == 0) return false;
  // A composition without objects clears the screen, and the completion
  // drops the bitmap at once: no copy is made for it.
  const bool clears = hsnd->pgs_data.object_count == 0;
  if (!clears) {
    out->data.pixels = static_cast<uint8_t *>(PlainMalloc(cur.size));
    if (out->data.pixels == nullptr) return false;
  }
  uint32_t *palette = AllocPalette(curFormat.color_count);
  if (palette == nullptr) {
    free(out->data.pixels);
    out->data.pixels = nullptr;
    return false;
  }
  out->format.palette = palette;
  if (!clears) CopyOrZero("PgsSubNewSubData", out->data.pixels, cur.pixels, cur.size);
  out->data.reserved = cur.reserved;
  out->data.size = cur.size;
  out->data.pts = cur.pts;
  CopyOrZero("PgsSubNewSubData", palette, curFormat.palette,
             curFormat.color_count * sizeof(uint32_t));
  CopyFormatFields(&out->format, curFormat);
  return true;
}

// A display set may compose several objects while the handle keeps one
// bitmap, the last object decoded: it goes where the composition object that
// shows it is, not where the first composition object is.
void PlaceShownObject(PGSDecode_Handle *hsnd) {
  const PgsKept &k = hsnd->kept;
  for (uint32_t i = 0; i < k.composition_count; ++i) {
    if (k.composition[i].object_id == k.cur_object_id) {
      hsnd->cur_format.x = k.composition[i].x;
      hsnd->cur_format.y = k.composition[i].y;
      return;
    }
  }
}

int32_t PgssubSetData(PGSDecode_Handle *hsnd, PgsSubData *out, bool reshowLast) {
  hsnd->state = PGS_STATE_FINISHED;
  if (out == nullptr) return 1;
  bool ownPosition = true;
  if (reshowLast && !PgsSubGetLasData(hsnd, &ownPosition)) return 1;
  if (ownPosition && hsnd->cur_data.pixels != nullptr) PlaceShownObject(hsnd);
  if (!PgsSubNewSubData(hsnd, out)) return 1;
  const PgsBitmapFormat &f = hsnd->cur_format;
  if (f.width > f.video_width || f.height > f.video_height) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubSetData",
               "Warning: Bitmap dimensions(%d * %d) larger then video(%d * %d) while subtitle "
               "decode finished.\n",
               static_cast<int>(f.width), static_cast<int>(f.height),
               static_cast<int>(f.video_width), static_cast<int>(f.video_height));
  }
  return 2;
}

}  // namespace

int32_t PgssubCompleteDisplaySet(PGSDecode_Handle *hsnd, PgsSubData *out, int32_t result) {
  if (hsnd->state != PGS_STATE_GATHERING || hsnd->display_flag != 1 || hsnd->palette_flag == 2 ||
      hsnd->presentation_flag == 2 || hsnd->picture_flag == 2) {
    return result;
  }
  if (hsnd->palette_flag == 1 && hsnd->presentation_flag == 1 && hsnd->window_flag == 1 &&
      hsnd->picture_flag == 1 && hsnd->new_data_flag == 0) {
    hsnd->new_data_flag = 2;
  }
  if (hsnd->new_data_flag == 2) {
    hsnd->new_data_flag = 1;
    result = PgssubSetData(hsnd, out, false);
  } else if (hsnd->last_data_flag == 2) {
    hsnd->last_data_flag = 1;
    result = PgssubSetData(hsnd, out, true);
  } else {
    hsnd->state = PGS_STATE_FINISHED;
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubDecode",
               "Error: There have error in this subtitle, it has lose or error in some "
               "segment!\n");
    result = 1;
  }
  if (out != nullptr && hsnd->pgs_data.object_count == 0) {
    // A composition without objects clears the screen: no bitmap goes out.
    free(out->data.pixels);
    out->data.pixels = nullptr;
    SUBDEC_MEMSET_S("PgsSubDecode", &out->data, sizeof out->data, 0, kDataHeadLen);
  }
  if (hsnd->state == PGS_STATE_FINISHED) PgssubReset(hsnd);
  return result;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
