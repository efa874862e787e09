// Creation and deletion of the decoder handle, with the delete handshake: a
// delete raises its flag first and then waits, in 20 ms sleeps, until no
// decode is inside the handle.
#include <stdlib.h>
#include <time.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {
namespace {

void ClearBitmapData(PgsBitmapData *d) {
  d->reserved = 0;
  d->size = 0;
  d->pts = 0;
  d->pixels = nullptr;
}

void ClearBitmapFormat(PgsBitmapFormat *f) {
  f->x = f->y = f->width = f->height = f->video_width = f->video_height = 0;
  f->bits_per_pixel = f->bits_per_color = f->color_count = 0;
  f->palette = nullptr;
  f->reserved = nullptr;
}

void FreeBitmapData(PgsBitmapData *d) {
  free(d->pixels);
  d->pixels = nullptr;
  d->size = 0;
}

void FreePalette(PgsBitmapFormat *f) {
  free(f->palette);
  f->palette = nullptr;
}

}  // namespace

void PgssubInit(PGSDecode_Handle *hsnd) {
  SUBDEC_MEMSET_S("PgssubInit", hsnd, sizeof *hsnd, 0, sizeof *hsnd);
  // The flags and pointers are set once more one by one, so that a refused
  // fill above cannot leave heap garbage in them.
  hsnd->palette_flag = hsnd->picture_flag = hsnd->presentation_flag = 0;
  hsnd->window_flag = hsnd->display_flag = 0;
  hsnd->new_data_flag = hsnd->last_data_flag = 0;
  hsnd->pgs_data = PgsData{};
  ClearBitmapData(&hsnd->cur_data);
  ClearBitmapFormat(&hsnd->cur_format);
  ClearBitmapData(&hsnd->last_data);
  ClearBitmapFormat(&hsnd->last_format);
  hsnd->decoding_count.store(0);
  hsnd->delete_flag.store(0);
  hsnd->pts = 0;
  hsnd->kept = PgsKept{};
  hsnd->state = PGS_STATE_READY;
  hsnd->cur_format.bits_per_pixel = PGS_BITS_PER_PIXEL;
  hsnd->cur_format.bits_per_color = PGS_BITS_PER_COLOR;
  hsnd->cur_format.color_count = PGS_COLOR_COUNT;
}

void PgssubReleaseBlocks(PGSDecode_Handle *hsnd) {
  free(hsnd->pgs_data.rle);
  hsnd->pgs_data.rle = nullptr;
  free(hsnd->kept.spare);
  hsnd->kept.spare = nullptr;
  PgssubDropPending(hsnd);
  FreeBitmapData(&hsnd->last_data);
  FreePalette(&hsnd->last_format);
  FreeBitmapData(&hsnd->cur_data);
  FreePalette(&hsnd->cur_format);
}

}  // namespace pgs
}  // namespace subdec

using namespace subdec::pgs;

SUBDEC_API int32_t PgsSubDecCreate(PGSDecode_Handle **handle) {
  if (handle == nullptr) {
    SUBDEC_DBG("PgsSubDecCreate", "invalid handle", 1);
    return 1;
  }
  auto *hsnd = static_cast<PGSDecode_Handle *>(subdec::PlainMalloc(sizeof(PGSDecode_Handle)));
  if (hsnd == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubDecCreate", "malloc PGSDecode_Handle failure\n");
    return 1;
  }
  PgssubInit(hsnd);
  *handle = hsnd;
  return 0;
}

SUBDEC_API int32_t PgsSubDecDelete(PGSDecode_Handle *handle) {
  if (handle == nullptr) return 1;
  // Only the first delete goes on; the exchange makes two racing deletes safe.
  if (handle->delete_flag.exchange(1) == 1) return 1;
  for (int32_t inside = handle->decoding_count.load(); inside > 0;
       inside = handle->decoding_count.load()) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubDecDelete",
               "There has some(%d) decoding, please wait decoding to done!\n ", inside);
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, nullptr);
  }
  PgssubReleaseBlocks(handle);
  free(handle);
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
