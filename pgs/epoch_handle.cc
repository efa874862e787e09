// The epoch decoder's exported calls: create, the segment loop of one
// payload, reset, delete, and the copy of a lent picture.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/core_format.h"
#include "pgs/epoch.h"

namespace subdec {
namespace pgs {
namespace {

// Every whole segment of the payload in order; true when an end segment
// finished a display set (the first one wins the output record).
bool PgsEpochParseSegments(PgsEpochDecoder *h, const uint8_t *data, uint32_t len, int64_t pts,
                           PgsDisplaySet *out) {
  bool finished = false;
  // Stays 0 unless the loop stops at a cut segment, whose header the reader has by then already
  // passed.
  uint32_t cutHeader = 0;  // the header of a segment cut off, still unread
  ByteReader payload = MakeReader(data, len);
  PgsSegmentHeader s;
  while (PgsReadSegmentHeader(&payload, &s)) {
    if (s.length > s.left) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseSegments",
                    "segment 0x%x declares %u bytes, only %u left: the payload ends inside it\n",
                    s.type, s.length, s.left);
      // Added back for the closing warning: a palette segment declaring 20 bytes with 5 left is
      // reported as 5 + 3 = 8 bytes. A cut object segment sets it to 0 again, because its bytes
      // are used.
      cutHeader = kSegmentHeaderLen;
      if (s.type == PGS_PICTURE_SEGMENT) {
        // What the object's data holds up to the cut is kept; nothing that
        // follows can continue it.
        ByteReader seg = ReadSub(&payload, s.left);
        MeterBytes(&h->meter, kSegmentHeaderLen + s.left);
        cutHeader = 0;
        PgsEpochParseObject(h, &seg);
        // Must follow the parse, which appends the bytes that did arrive. If those completed the
        // object, no gather is active and this does nothing; otherwise the object is completed as
        // damaged.
        PgsEpochCutGather(h, "its payload ended");
      }
      // The next header can only be found through this segment's length, so the walk cannot go on.
      break;
    }
    // Each handler gets a reader limited to its own segment, so one that stops early or refuses
    // the segment does not shift the walk.
    ByteReader seg = ReadSub(&payload, s.length);
    MeterSegment(&h->meter);
    MeterBytes(&h->meter, kSegmentHeaderLen + s.length);
    switch (s.type) {
      case PGS_PRESENTATION_SEGMENT:
        PgsEpochParsePresentation(h, &seg, pts);
        break;
      case PGS_WINDOW_SEGMENT:
        PgsEpochParseWindows(h, &seg);
        break;
      case PGS_PALETTE_SEGMENT:
        PgsEpochParsePalette(h, &seg);
        break;
      case PGS_PICTURE_SEGMENT:
        PgsEpochParseObject(h, &seg);
        break;
      case PGS_DISPLAY_SEGMENT:
        // Later end segments still finish their sets, but with a null record, so they cannot
        // overwrite the first output.
        if (PgsEpochFinishDisplaySet(h, finished ? nullptr : out)) finished = true;
        break;
      default:
        PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParseSegments",
                      "unknown segment type 0x%x (%u bytes) skipped\n", s.type, s.length);
        break;
    }
  }
  if (!ReaderAtEnd(payload) || cutHeader != 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParseSegments", "%u bytes after the last segment\n",
                  ReaderLeft(payload) + cutHeader);
  }
  return finished;
}

}  // namespace
}  // namespace pgs
}  // namespace subdec

using namespace subdec::pgs;

// On a failed allocation the caller's pointer is left null, not stale. A handle obtained here is
// released with PgsEpochDelete.
SUBDEC_API int32_t PgsEpochCreate(PgsEpochDecoder **out) {
  if (out == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochCreate", "no place for the handle\n");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  *out = nullptr;
  // Zero-filled: no object, palette or window, no display set open.
  auto *h = static_cast<PgsEpochDecoder *>(PlayerMallocZ(sizeof(PgsEpochDecoder)));
  if (h == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochCreate", "cannot allocate the handle (%u bytes)\n",
               static_cast<unsigned>(sizeof(PgsEpochDecoder)));
    return SUBDEC_RESULT_NO_MEMORY;
  }
  *out = h;
  return 0;
}

// Objects, palettes and an open display set live in the handle, so a set may span several calls. A
// null out is accepted: the segments are still parsed, but the result is SUBDEC_RESULT_NONE.
SUBDEC_API int32_t PgsEpochDecode(PgsEpochDecoder *handle, const uint8_t *data, uint32_t len,
                                  int64_t pts, PgsDisplaySet *out) {
  if (handle == nullptr || data == nullptr || len < kSegmentHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochDecode", "refused: handle %p, data %p, %u bytes\n",
               static_cast<void *>(handle), static_cast<const void *>(data), len);
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  // Comes after the argument check, so a refused call leaves the previous call's serial and meter
  // as they were, and before parsing, which needs the fresh log budget.
  PgsEpochNewCall(handle);
  const bool delivered = PgsEpochParseSegments(handle, data, len, pts, out) && out != nullptr;
  // Logged directly, since the budget is spent by now: with 40 lines, 32 are logged and this one
  // reports 8.
  if (handle->log_dropped != 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochDecode", "%u more lines about this payload not logged\n",
               handle->log_dropped);
  }
  return delivered ? SUBDEC_RESULT_OUTPUT : SUBDEC_RESULT_NONE;
}

// Keeps the buffers for reuse and the caller's colour choices.
SUBDEC_API int32_t PgsEpochReset(PgsEpochDecoder *handle) {
  if (handle == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochReset", "no handle\n");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  PgsEpochNewCall(handle);
  PgsEpochForget(handle);
  // PgsEpochForget leaves the presentation open; closing it here keeps a later end segment from
  // finishing a set whose objects are gone.
  handle->set.open = false;
  handle->gather.active = false;
  // A width of 0 also turns off the object parser's larger-than-the-video check until a
  // presentation gives a new size.
  handle->video_width = 0;
  handle->video_height = 0;
  return 0;
}

SUBDEC_API int32_t PgsEpochSetColourSpace(PgsEpochDecoder *handle, uint32_t matrix,
                                          uint32_t range) {
  if (handle == nullptr || !subdec::YcbcrChoiceValid(matrix, range)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochSetColourSpace",
               "refused: handle %s, matrix %u, range %u\n", handle == nullptr ? "NULL" : "given",
               matrix, range);
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  // Stored only once both values are valid, so a refused call changes neither.
  handle->matrix_choice = matrix;
  handle->range_choice = range;
  return 0;
}

SUBDEC_API void PgsEpochDelete(PgsEpochDecoder *handle) {
  if (handle == nullptr) return;
  // The buffer pointers are inside the handle, so they must be freed first. Pictures and palettes
  // lent by the last output end here too.
  PgsEpochRelease(handle);
  free(handle);
}

SUBDEC_API int32_t PgsEpochCopyPicture(const PgsEpochPicture *picture, uint8_t *dest,
                                       uint32_t destStride, uint32_t destSize) {
  if (picture == nullptr || dest == nullptr) return SUBDEC_RESULT_BAD_ARGUMENT;
  const uint32_t w = picture->width, rows = picture->height;
  // Tested before the pixel pointer and strides, so an empty picture succeeds even without pixels.
  if (rows == 0 || w == 0) return 0;
  if (picture->pixels == nullptr || destStride < w || picture->stride < w) {
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  // The last line needs only its width, not a whole stride.
  const uint64_t need = static_cast<uint64_t>(destStride) * (rows - 1) + w;
  // Width 100, 3 rows and stride 128 need 128 * 2 + 100 = 356 bytes. The 64-bit product cannot
  // wrap and slip past this check.
  if (need > destSize) return SUBDEC_RESULT_BAD_ARGUMENT;
  const uint8_t *src = picture->pixels;
  for (uint32_t r = 0; r < rows; ++r) {
    const size_t at = static_cast<size_t>(r) * destStride;
    // The check above keeps destSize - at from going below w, even on the last row. Bytes between
    // w and destStride are left untouched.
    if (!SUBDEC_MEMCPY_S("PgsEpochCopyPicture", dest + at, destSize - at, src, w))
      return SUBDEC_RESULT_BAD_ARGUMENT;
    src += picture->stride;
  }
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
