// The object (picture) segment: gathers an object's run-length data, which
// may come in a first segment and any number of continuations spread over
// calls, into one buffer sized from the first segment's header, and decodes
// it once the last byte is in.
#include <stdlib.h>
#include <string.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/core_format.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {
namespace {

// The segment's layout (object id, version, sequence flags; a first segment
// then the data length, which counts the width and height, the width and
// the height) is the format core's. This generation checks the object's
// size and gathers its data by its own rules.

enum class Gathered { kFail, kWait, kComplete };

// Takes the object's size; false when it is over PGS_OBJECT_SIZE_MAX.
bool PgsSubGetBmpSize(PGSDecode_Handle *hsnd, ByteReader *c) {
  uint32_t width = ReadBe16(c);
  uint32_t height = ReadBe16(c);
  if (width > PGS_OBJECT_SIZE_MAX || height > PGS_OBJECT_SIZE_MAX) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubGetBmpSize",
               "Error: Bitmap dimensions(%u * %u) larger than %u * %u, object refused.\n", width,
               height, PGS_OBJECT_SIZE_MAX, PGS_OBJECT_SIZE_MAX);
    return false;
  }
  // The bitmap's format takes the new size when the bitmap itself is
  // replaced (PgssubDecodeGetbmpDataBuf), so the two never disagree.
  hsnd->pgs_data.width = width;
  hsnd->pgs_data.height = height;
  hsnd->pgs_data.picSize = width * height;  // at most 4096 * 4096
  if (hsnd->presentation_flag == 1 &&
      (width > hsnd->cur_format.video_width || height > hsnd->cur_format.video_height)) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubGetBmpSize",
               "Warning: Bitmap dimensions(%u * %u) larger then video(%u * %u).\n", width, height,
               hsnd->cur_format.video_width, hsnd->cur_format.video_height);
  }
  return true;
}

void ReleaseRle(PGSDecode_Handle *hsnd) {
  free(hsnd->pgs_data.rle);
  hsnd->pgs_data.rle = nullptr;
  hsnd->kept.rle_capacity = 0;
}

// Makes the reassembly buffer for an object that needs continuations and
// copies the first segment's data in. A block from an earlier object of the
// display set is used again when it is large enough. Only bytes that have
// arrived are ever read, so the block is not cleared.
bool PgsSubCheckDataValid(PGSDecode_Handle *hsnd, const uint8_t *data) {
  PgsData *d = &hsnd->pgs_data;
  if (d->rleDataLen > PGS_RLE_DATA_LEN_MAX) {
    ReleaseRle(hsnd);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubCheckDataValid",
               "Warning: hsnd->pgsData.rleDataLen > PGS_RLE_DATA_LEN_MAX !\n");
  } else if (d->rleDataLen == 0) {
    ReleaseRle(hsnd);
  } else if (d->rle == nullptr || hsnd->kept.rle_capacity < d->rleDataLen) {
    ReleaseRle(hsnd);
    d->rle = static_cast<uint8_t *>(PlainMalloc(d->rleDataLen));
    if (d->rle != nullptr) hsnd->kept.rle_capacity = d->rleDataLen;
  }
  if (d->rle == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgsSubCheckDataValid", "Error: hsnd->pgs_data.rle is null !\n");
    return false;
  }
  // A refused copy leaves zeros, as a buffer cleared when made would hold.
  if (!SUBDEC_MEMCPY_S("PgsSubCheckDataValid", d->rle, d->rleDataLen, data, d->rle_recv_len)) {
    memset(d->rle, 0, d->rle_recv_len);
  }
  return true;
}

Gathered GatherFirstSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len,
                            ByteReader *c, const uint8_t **whole) {
  PgsData *d = &hsnd->pgs_data;
  if (len < kFirstHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment",
               "Error: the length(%u) of picture segment(data) is illegal!\n",
               len - kObjectHeaderLen);
    return Gathered::kFail;
  }
  // A data length under 4 wraps to a huge value and is refused below.
  d->rleDataLen = ReadBe24(c) - kSizeFieldsLen;
  uint32_t inSegment = len - kFirstHeaderLen;
  if (d->rleDataLen <= inSegment) {
    d->rle_recv_len = d->rleDataLen;
    d->rle_remain_len = 0;
  } else {
    d->rle_recv_len = inSegment;
    d->rle_remain_len = d->rleDataLen - inSegment;
  }
  if (!PgsSubGetBmpSize(hsnd, c)) {
    ReleaseRle(hsnd);
    return Gathered::kFail;
  }
  if (d->rle_remain_len == 0 && d->rleDataLen != 0) {
    // All of the object is in this segment: it is decoded from the payload,
    // with no reassembly buffer and no copy.
    ReleaseRle(hsnd);
    *whole = payload + kFirstHeaderLen;
    return Gathered::kComplete;
  }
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
  if (!SUBDEC_MEMCPY_S("DoParsePictureSegment", d->rle + d->rle_recv_len,
                       d->rleDataLen - d->rle_recv_len, payload + kObjectHeaderLen, n)) {
    memset(d->rle + d->rle_recv_len, 0, n);
  }
  d->rle_recv_len += n;
  d->rle_remain_len -= n;
  return d->rle_remain_len == 0 ? Gathered::kComplete : Gathered::kWait;
}

// On kComplete *data points at the gathered run-length data (the payload
// for an object whole in one segment, else the reassembly buffer).
Gathered DoParsePictureSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len,
                               const uint8_t **data) {
  if (len <= kObjectHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "DoParsePictureSegment",
               "Error: the length(%u) of picture segment(header) is illegal!\n", len);
    return Gathered::kFail;
  }
  ByteReader c = MakeReader(payload, len);
  const PgsObjectHeader head = PgsReadObjectHeader(&c);
  const uint32_t objectId = head.id;  // the version is not looked at
  uint32_t sequence = head.sequence;
  // The last-in-sequence bit is not needed: the byte count says when the
  // object is complete.
  *data = hsnd->pgs_data.rle;
  if ((sequence & kFirstInSequence) != 0) {
    if (hsnd->kept.firsts_ahead != 0) --hsnd->kept.firsts_ahead;
    hsnd->kept.object_id = objectId;
    return GatherFirstSegment(hsnd, payload, len, &c, data);
  }
  return GatherContinuation(hsnd, payload, len);
}

int32_t DecodeObject(PGSDecode_Handle *hsnd, const uint8_t *data) {
  if (PgssubDecodeGetbmpDataBuf(hsnd) != 0) return 1;
  PgsData *d = &hsnd->pgs_data;
  PgsKept *k = &hsnd->kept;
  // Another object of this packet will most likely replace this bitmap: its
  // pixels wait (PgssubWritePending) until the packet's segments are done.
  const bool wait = k->firsts_ahead != 0;
  PgsRleResult r = PgssubDecodeRle(data, d->rle_recv_len, wait ? nullptr : hsnd->cur_data.pixels,
                                   d->width, d->height);
  if (wait && r.pixels != 0) {
    k->pending_data = data;
    k->pending_len = d->rle_recv_len;
    if (data == d->rle) {
      // The data must outlive the next object's reassembly buffer.
      k->pending_block = d->rle;
      d->rle = nullptr;
      k->rle_capacity = 0;
    }
  }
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
  const uint8_t *data = nullptr;
  switch (DoParsePictureSegment(hsnd, payload, len, &data)) {
    case Gathered::kFail:
      SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePictureSegment", "Error:parse picture fail!\n");
      hsnd->picture_flag = -1;
      return 1;
    case Gathered::kWait:
      return 0;
    case Gathered::kComplete:
      break;
  }
  return DecodeObject(hsnd, data);
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
