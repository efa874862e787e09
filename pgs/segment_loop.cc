// PgsSubDecode: the argument checks with the decode side of the delete
// handshake, the segment loop with its dispatch table, then the display-set
// completion.
#include "host/log.h"
#include "pgs/decoder.h"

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

constexpr uint32_t kSegmentHeaderLen = 3;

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
  uint32_t pos = 0;
  while (pos < len && len - pos >= kSegmentHeaderLen) {
    const uint32_t type = data[pos];
    const uint32_t length = (uint32_t{data[pos + 1]} << 8) | data[pos + 2];
    const uint32_t remaining = len - pos - kSegmentHeaderLen;
    if (type != PGS_DISPLAY_SEGMENT && length > remaining) break;
    if (type == PGS_PICTURE_SEGMENT && length > 4 &&
        (data[pos + kSegmentHeaderLen + 3] & 0x80) != 0)
      ++count;
    if (length >= remaining) break;
    pos += kSegmentHeaderLen + length;
  }
  return count;
}

// Handles every whole segment of the packet; returns the result of the last
// handler that ran (0 when none did).
int32_t PgssubParseSegment(PGSDecode_Handle *hsnd, const uint8_t *data, uint32_t len) {
  int32_t result = 0;
  uint32_t pos = 0;
  while (pos < len && len - pos >= kSegmentHeaderLen) {
    const uint8_t *cursor = data + pos;
    uint32_t type = PgsBinaryReadByte(&cursor);
    uint32_t length = PgsBinaryReadBe16(&cursor);
    uint32_t remaining = len - pos - kSegmentHeaderLen;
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
    pos += kSegmentHeaderLen + length;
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
