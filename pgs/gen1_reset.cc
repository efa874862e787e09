// The reset after every finished display set: the bitmap and format just
// finished become the last subtitle (for a later re-show), and the handle is
// cleared for the next display set.
#include <stdlib.h>

#include "host/checked.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {
namespace {

// The current bitmap becomes the last one by moving the block; its width
// and height go with it, so a later re-show gives a bitmap with its own size
// even when this display set brought no palette (and so no saved format).
void PgsSubResetBitmapData(PGSDecode_Handle *hsnd) {
  PgsBitmapData *cur = &hsnd->cur_data;
  PgsBitmapData *last = &hsnd->last_data;
  PgsKept *k = &hsnd->kept;
  if (cur->pixels == nullptr) return;
  if (cur->size != 0) {
    last->pixels = cur->pixels;
    last->reserved = cur->reserved;
    last->size = cur->size;
    k->last_capacity = k->cur_capacity;
    k->last_object_id = k->cur_object_id;
    hsnd->last_format.width = hsnd->cur_format.width;
    hsnd->last_format.height = hsnd->cur_format.height;
  } else {
    PgsKeepSpare(hsnd, cur->pixels, k->cur_capacity);
  }
  cur->pixels = nullptr;
  cur->size = 0;
  k->cur_capacity = 0;
}

void PgsSubResetBitmapFormat(PGSDecode_Handle *hsnd) {
  PgsBitmapFormat *cur = &hsnd->cur_format;
  PgsBitmapFormat *last = &hsnd->last_format;
  if (cur->palette == nullptr) return;
  CopyFormatFields(last, *cur);
  // The palette block moves too; it holds color_count words, as made.
  last->palette = cur->palette;
  cur->palette = nullptr;
}

}  // namespace

void PgssubReset(PGSDecode_Handle *hsnd) {
  PgssubDropPending(hsnd);
  free(hsnd->pgs_data.rle);
  hsnd->pgs_data.rle = nullptr;
  hsnd->kept.rle_capacity = 0;
  PgsKeepSpare(hsnd, hsnd->last_data.pixels, hsnd->kept.last_capacity);
  hsnd->last_data.pixels = nullptr;
  hsnd->last_data.size = 0;
  hsnd->kept.last_capacity = 0;
  PgsSubResetBitmapData(hsnd);
  free(hsnd->last_format.palette);
  hsnd->last_format.palette = nullptr;
  PgsSubResetBitmapFormat(hsnd);

  hsnd->palette_flag = hsnd->picture_flag = hsnd->presentation_flag = 0;
  hsnd->window_flag = hsnd->display_flag = 0;
  hsnd->new_data_flag = hsnd->last_data_flag = 0;
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->pgs_data, sizeof hsnd->pgs_data, 0, sizeof hsnd->pgs_data);
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->cur_data, sizeof hsnd->cur_data, 0, sizeof hsnd->cur_data);
  SUBDEC_MEMSET_S("PgssubReset", &hsnd->cur_format, sizeof hsnd->cur_format, 0,
                  sizeof hsnd->cur_format);
  hsnd->cur_format.bits_per_pixel = PGS_BITS_PER_PIXEL;
  hsnd->cur_format.bits_per_color = PGS_BITS_PER_COLOR;
  hsnd->cur_format.color_count = PGS_COLOR_COUNT;
  hsnd->kept.composition_count = 0;
  hsnd->state = PGS_STATE_READY;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
