// PgsSubDecode: the argument checks with the decode side of the delete
// handshake, the segment loop with its dispatch table, then the display-set
// completion.
#include "host/log.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {

const SegmentEntry g_pgsSegmentTable[5] = {
    {PGS_PALETTE_SEGMENT, PgssubParsePaletteSegment},
    {PGS_PICTURE_SEGMENT, PgssubParsePictureSegment},
    {PGS_PRESENTATION_SEGMENT, PgssubParsePresentationSegment},
    {PGS_WINDOW_SEGMENT, PgssubParseWindowSegment},
    {PGS_DISPLAY_SEGMENT, PgssubParseDisplaySegment},
};

namespace {

// Segment headers are read by the format core (pgs/core_format.h).

// True when the decode may go on; decoding_count is then raised by one. On a
// refusal the count is as it was. Once the count has been lowered again the
// handle is not read any more: a waiting delete may free it at once.
bool CheckParaValid(PGSDecode_Handle *hsnd, const uint8_t *data, uint32_t len) {
  if (data == nullptr || len <= 2) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "CheckParaValid",
               "---PgsSubDecode: parameter error! Please use correct parameter!---\n");
    return false;
  }
  int32_t count = hsnd->decoding_count.fetch_add(1) + 1;
  int32_t deleting = hsnd->delete_flag.load();
  if (deleting == 1) {
    if (hsnd->decoding_count.fetch_sub(1) - 1 != 0) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, "CheckParaValid",
                 "Warning: some one has do delete for handle\n");
      return false;
    }
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "CheckParaValid",
               "Warning: There have something wrong in the handle(@%p)\n",
               static_cast<void *>(hsnd));
    return false;
  }
  if (deleting != 0 || count <= 0) {
    hsnd->decoding_count.fetch_sub(1);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "CheckParaValid",
               "Warning: There have something wrong in the handle(@%p)\n",
               static_cast<void *>(hsnd));
    return false;
  }
  return true;
}

// Object first segments the loop below will hand to the object handler: it
// decodes an object at once only when no other follows in the packet.
uint32_t CountFirstObjectSegments(const uint8_t *data, uint32_t len) {
  uint32_t count = 0;
  ByteReader r = MakeReader(data, len);
  PgsSegmentHeader s;
  while (PgsReadSegmentHeader(&r, &s)) {
    if (s.type != PGS_DISPLAY_SEGMENT && s.length > s.left) break;
    ByteReader seg = MakeReader(s.payload, s.length < s.left ? s.length : s.left);
    if (s.type == PGS_PICTURE_SEGMENT && s.length > kObjectHeaderLen &&
        (ReaderByteAt(&seg, 3) & kFirstInSequence) != 0)
      ++count;
    if (s.length >= s.left) break;
    ReaderSkip(&r, s.length);
  }
  return count;
}

// Handles every whole segment of the packet; returns the result of the last
// handler that ran (0 when none did).
int32_t PgssubParseSegment(PGSDecode_Handle *hsnd, const uint8_t *data, uint32_t len) {
  int32_t result = 0;
  ByteReader r = MakeReader(data, len);
  PgsSegmentHeader s;
  while (PgsReadSegmentHeader(&r, &s)) {
    const uint8_t *cursor = s.payload;
    uint32_t type = s.type;
    uint32_t length = s.length;
    uint32_t remaining = s.left;
    if (type == PGS_DISPLAY_SEGMENT) {
      // The end segment carries nothing that is read, so its length is not
      // held against the packet.
      hsnd->state = PGS_STATE_GATHERING;
      result = g_pgsSegmentTable[4].handler(hsnd, cursor, length);
    } else {
      if (length > remaining) break;
      hsnd->state = PGS_STATE_GATHERING;
      if (type >= PGS_PALETTE_SEGMENT && type <= PGS_WINDOW_SEGMENT) {
        result = g_pgsSegmentTable[type - PGS_PALETTE_SEGMENT].handler(hsnd, cursor, length);
      } else {
        SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParseSegment",
                   "Unknown subtitle segment type 0x%x, length %d", type, static_cast<int>(length));
        result = 1;
      }
    }
    if (length >= remaining) break;  // the cursor reaches the packet's end
    ReaderSkip(&r, length);
  }
  return result;
}

}  // namespace
}  // namespace pgs
}  // namespace subdec

using namespace subdec::pgs;

SUBDEC_API int32_t PgsSubDecode(PGSDecode_Handle *handle, const uint8_t *data, uint32_t len,
                                int64_t pts, PgsSubData *out) {
  if (handle == nullptr) {
    SUBDEC_DBG("PgsSubDecode", "invalid handle", 1);
    return 1;
  }
  if (!CheckParaValid(handle, data, len)) return 1;
  handle->pts = pts;
  handle->kept.firsts_ahead = CountFirstObjectSegments(data, len);
  int32_t result = PgssubParseSegment(handle, data, len);
  PgssubWritePending(handle);
  result = PgssubCompleteDisplaySet(handle, out, result);
  // The last touch of the handle: a delete may release it right after.
  handle->decoding_count.fetch_sub(1);
  return result;
}

// SPDX-License-Identifier: BSD-2-Clause
