// The object (picture) segment: gathers an object's run-length data, which
// may come in a first segment and any number of continuations spread over
// calls, into one buffer sized from the first segment's header, and decodes
// it once the last byte is in.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/cursor.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kObjectHeaderLen = 4;  // object id, version, sequence flags
constexpr uint32_t kFirstHeaderLen = 11;  // ... then data length, width, height
constexpr uint32_t kSizeFieldsLen = 4;    // width and height, counted in the data length
constexpr uint32_t kFirstInSequence = 0x80;

enum class Gathered { kFail, kWait, kComplete };

void PgsSubGetBmpSize(PGSDecode_Handle *hsnd, Cursor *c) {
  uint32_t width = CursorReadBe16(c);
  uint32_t height = CursorReadBe16(c);
  // The bitmap's format takes the new size when the bitmap itself is
  // replaced (PgssubDecodeGetbmpDataBuf), so the two never disagree.
  hsnd->pgs_data.width = width;
  hsnd->pgs_data.height = height;
  hsnd->pgs_data.picSize = width * height;  // at most 65535 * 65535: no overflow
  if (hsnd->presentation_flag == 1 &&
      (width > hsnd->cur_format.video_width || height > hsnd->cur_format.video_height)) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubGetBmpSize",
               "Warning: Bitmap dimensions(%u * %u) larger then video(%u * %u).\n", width, height,
               hsnd->cur_format.video_width, hsnd->cur_format.video_height);
  }
}

// Makes a fresh reassembly buffer and copies the first segment's data in.
bool PgsSubCheckDataValid(PGSDecode_Handle *hsnd, const uint8_t *data) {
  PgsData *d = &hsnd->pgs_data;
  free(d->rle);
  d->rle = nullptr;
  if (d->rleDataLen > PGS_RLE_DATA_LEN_MAX) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubCheckDataValid",
               "Warning: hsnd->pgsData.rleDataLen > PGS_RLE_DATA_LEN_MAX !\n");
  } else if (d->rleDataLen != 0) {
    d->rle = static_cast<uint8_t *>(malloc(d->rleDataLen));
  }
  if (d->rle == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubCheckDataValid", "Error: hsnd->pgs_data.rle is null !\n");
    return false;
  }
  SUBDEC_MEMSET_S("PgsSubCheckDataValid", d->rle, d->rleDataLen, 0, d->rleDataLen);
  SUBDEC_MEMCPY_S("PgsSubCheckDataValid", d->rle, d->rleDataLen, data, d->rle_recv_len);
  return true;
}

Gathered GatherFirstSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len,
                            Cursor *c) {
  PgsData *d = &hsnd->pgs_data;
  if (len < kFirstHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment",
               "Error: the length(%u) of picture segment(data) is illegal!\n",
               len - kObjectHeaderLen);
    return Gathered::kFail;
  }
  // A data length under 4 wraps to a huge value and is refused below.
  d->rleDataLen = CursorReadBe24(c) - kSizeFieldsLen;
  uint32_t inSegment = len - kFirstHeaderLen;
  if (d->rleDataLen <= inSegment) {
    d->rle_recv_len = d->rleDataLen;
    d->rle_remain_len = 0;
  } else {
    d->rle_recv_len = inSegment;
    d->rle_remain_len = d->rleDataLen - inSegment;
  }
  PgsSubGetBmpSize(hsnd, c);
  if (!PgsSubCheckDataValid(hsnd, payload + kFirstHeaderLen)) return Gathered::kFail;
  return d->rle_remain_len != 0 ? Gathered::kWait : Gathered::kComplete;
}

Gathered GatherContinuation(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  PgsData *d = &hsnd->pgs_data;
  uint32_t n = len - kObjectHeaderLen;
  if (hsnd->picture_flag != 2) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment", "Error: hsnd->picture_flag(%d) !\n",
               hsnd->picture_flag);
    return Gathered::kFail;
  }
  if (d->rle == nullptr || n > d->rle_remain_len) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment",
               "Error: the length(%u) > hsnd->pgs_data.rle_remain_len(%d) !\n", n,
               static_cast<int>(d->rle_remain_len));
    return Gathered::kFail;
  }
  SUBDEC_MEMCPY_S("DoParsePictureSegment", d->rle + d->rle_recv_len,
                  d->rleDataLen - d->rle_recv_len, payload + kObjectHeaderLen, n);
  d->rle_recv_len += n;
  d->rle_remain_len -= n;
  return d->rle_remain_len == 0 ? Gathered::kComplete : Gathered::kWait;
}

Gathered DoParsePictureSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  if (len <= kObjectHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment",
               "Error: the length(%u) of picture segment(header) is illegal!\n", len);
    return Gathered::kFail;
  }
  Cursor c = MakeCursor(payload, len);
  CursorSkip(&c, 3);  // object id and version
  uint32_t sequence = CursorReadByte(&c);
  // The last-in-sequence bit is not needed: the byte count says when the
  // object is complete.
  if ((sequence & kFirstInSequence) != 0) return GatherFirstSegment(hsnd, payload, len, &c);
  return GatherContinuation(hsnd, payload, len);
}

int32_t DecodeObject(PGSDecode_Handle *hsnd) {
  if (PgssubDecodeGetbmpDataBuf(hsnd) != 0) return 1;
  const PgsData &d = hsnd->pgs_data;
  PgsRleResult r = PgssubDecodeRle(d.rle, d.rle_recv_len, hsnd->cur_data.pixels, d.width, d.height);
  hsnd->cur_data.size = r.pixels;
  if (r.pixels == 0) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePictureSegment",
               "Error:invalid picSize, parse picture fail!\n");
    hsnd->picture_flag = -1;
    return 1;
  }
  hsnd->picture_flag = 1;
  return 0;
}

}  // namespace

int32_t PgssubParsePictureSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  if (hsnd->picture_flag == 0) hsnd->picture_flag = 2;
  switch (DoParsePictureSegment(hsnd, payload, len)) {
    case Gathered::kFail:
      SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePictureSegment", "Error:parse picture fail!\n");
      hsnd->picture_flag = -1;
      return 1;
    case Gathered::kWait:
      return 0;
    case Gathered::kComplete:
      break;
  }
  return DecodeObject(hsnd);
}

}  // namespace pgs
}  // namespace subdec
