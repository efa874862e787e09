// Run-length decoding of a gathered object into a bitmap of palette indices,
// through the shared loop of pgs/rle.cc; the first generation's line message
// is logged from its hook.
#include <stdlib.h>

#include "host/log.h"
#include "pgs/gen1_decoder.h"
#include "pgs/rle.h"

namespace subdec {
namespace pgs {
namespace {

void PgssubDecodeCheckLine(void *, uint32_t written, uint32_t line, uint32_t width) {
  SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubDecodeCheckLine",
             "Decoded %u pixels, when line:%u should be %u pixels\n", written % width, line, width);
}

}  // namespace
void PgsKeepSpare(PGSDecode_Handle *hsnd, uint8_t *block, uint32_t capacity) {
  if (block == nullptr) return;
  if (capacity > PGS_SPARE_BLOCK_MAX) {
    free(block);
    return;
  }
  free(hsnd->kept.spare);
  hsnd->kept.spare = block;
  hsnd->kept.spare_capacity = capacity;
}

// Makes the bitmap for the object about to be decoded: the display set's
// earlier bitmap when it is large enough (an object replaced within its
// display set costs nothing), else the spare block, else a new one. It is not
// cleared: the runs write every byte up to the size they report, and no byte
// past it is read.
int32_t PgssubDecodeGetbmpDataBuf(PGSDecode_Handle *hsnd) {
  PgsBitmapData *cur = &hsnd->cur_data;
  PgsKept *k = &hsnd->kept;
  PgssubDropPending(hsnd);  // the bitmap whose pixels were pending is replaced
  cur->size = 0;
  // The format describes the bitmap it travels with.
  hsnd->cur_format.width = hsnd->pgs_data.width;
  hsnd->cur_format.height = hsnd->pgs_data.height;
  const uint32_t picSize = hsnd->pgs_data.picSize;
  if (picSize == 0 || cur->pixels == nullptr || k->cur_capacity < picSize) {
    uint8_t *old = cur->pixels;
    const uint32_t oldCapacity = k->cur_capacity;
    cur->pixels = nullptr;
    k->cur_capacity = 0;
    if (picSize != 0 && k->spare != nullptr && k->spare_capacity >= picSize) {
      cur->pixels = k->spare;
      k->cur_capacity = k->spare_capacity;
      k->spare = nullptr;
      k->spare_capacity = 0;
    } else if (picSize != 0) {
      cur->pixels = static_cast<uint8_t *>(PlainMalloc(picSize));
      if (cur->pixels != nullptr) k->cur_capacity = picSize;
    }
    PgsKeepSpare(hsnd, old, oldCapacity);
    if (cur->pixels == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePictureSegment",
                 "Error:invalid picSize, parse picture fail!\n");
      hsnd->picture_flag = -1;
      return 1;
    }
  }
  k->cur_object_id = k->object_id;
  return 0;
}

void PgssubDropPending(PGSDecode_Handle *hsnd) {
  PgsKept *k = &hsnd->kept;
  free(k->pending_block);
  k->pending_block = nullptr;
  k->pending_data = nullptr;
  k->pending_len = 0;
}

void PgssubWritePending(PGSDecode_Handle *hsnd) {
  const PgsKept &k = hsnd->kept;
  if (k.pending_data != nullptr && hsnd->cur_data.pixels != nullptr) {
    // The same walk as when the object was decoded, so the same pixels; its
    // line messages were logged then.
    PgsRleDecode(k.pending_data, k.pending_len, hsnd->cur_data.pixels, hsnd->cur_format.width,
                 hsnd->cur_format.height, nullptr, nullptr);
  }
  PgssubDropPending(hsnd);
}

PgsRleResult PgssubDecodeRle(const uint8_t *rle, uint32_t rleLen, uint8_t *pixels, uint32_t width,
                             uint32_t height) {
  return PgsRleDecode(rle, rleLen, pixels, width, height, PgssubDecodeCheckLine, nullptr);
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
