// The reset after every finished display set: the bitmap and format just
// finished become the last subtitle (for a later re-show), and the handle is
// cleared for the next display set.
#include <stdlib.h>

#include "host/checked.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

// Expects the caller to have freed last_data.pixels and zeroed its size, since the pointer is
// overwritten here. With no bitmap, or if the copy can't be allocated, last_data stays empty.
void PgsSubResetBitmapData(PGSDecode_Handle *hsnd) {
  PgsBitmapData *cur = &hsnd->cur_data;
  PgsBitmapData *last = &hsnd->last_data;
  if (cur->pixels == nullptr) return;
  // DecodeObject sets size to the pixels decoded, which may be fewer than width * height; only
  // that many bytes are kept.
  if (cur->size != 0) {
    last->pixels = static_cast<uint8_t *>(malloc(cur->size));
    if (last->pixels != nullptr) {
      SUBDEC_MEMCPY_S("PgsSubResetBitmapData", last->pixels, cur->size, cur->pixels, cur->size);
      last->reserved = cur->reserved;
      last->size = cur->size;
    }
  }
  free(cur->pixels);
  cur->pixels = nullptr;
  cur->size = 0;
}

void PgsSubResetBitmapFormat(PGSDecode_Handle *hsnd) {
  PgsBitmapFormat *cur = &hsnd->cur_format;
  PgsBitmapFormat *last = &hsnd->last_format;
  if (cur->palette == nullptr) return;
  const uint32_t count = cur->color_count;
  CopyFormatFields(last, *cur);
  // A block of its own, so freeing the current palette below leaves this one intact. 256 entries
  // take 1024 bytes.
  last->palette = AllocPalette(count);
  if (last->palette != nullptr) {
    size_t bytes = count * sizeof(uint32_t);
    SUBDEC_MEMCPY_S("PgsSubResetBitmapFormat", last->palette, bytes, cur->palette, bytes);
  }
  free(cur->palette);
  cur->palette = nullptr;
}

}  // namespace

void PgssubReset(PGSDecode_Handle *hsnd) {
  free(hsnd->pgs_data.rle);
  hsnd->pgs_data.rle = nullptr;
  // Freed before the helpers run, because they store new pointers over these.
  free(hsnd->last_data.pixels);
  hsnd->last_data.pixels = nullptr;
  hsnd->last_data.size = 0;
  PgsSubResetBitmapData(hsnd);
  free(hsnd->last_format.palette);
  hsnd->last_format.palette = nullptr;
  PgsSubResetBitmapFormat(hsnd);

  // Zero lets the next picture segment raise picture_flag to 2, which continuations require; a -1
  // left by a failure would refuse them.
  hsnd->palette_flag = hsnd->picture_flag = hsnd->presentation_flag = 0;
  hsnd->window_flag = hsnd->display_flag = 0;
  hsnd->new_data_flag = hsnd->last_data_flag = 0;
  // The clears wipe pointers too, so they must follow the frees and copies above.
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->pgs_data, sizeof hsnd->pgs_data, 0, sizeof hsnd->pgs_data);
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->cur_data, sizeof hsnd->cur_data, 0, sizeof hsnd->cur_data);
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->cur_format, sizeof hsnd->cur_format, 0,
                  sizeof hsnd->cur_format);
  hsnd->cur_format.bits_per_pixel = PGS_BITS_PER_PIXEL;
  hsnd->cur_format.bits_per_color = PGS_BITS_PER_COLOR;
  // Must follow the clear: the palette handler fails on a count of 0.
  hsnd->cur_format.color_count = PGS_COLOR_COUNT;
  hsnd->state = PGS_STATE_READY;
}

}  // namespace pgs
}  // namespace subdec
