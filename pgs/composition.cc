// The presentation, window and end-of-display-set segments. The presentation
// gives the video size, the first object's position, the object count and
// whether the display set only updates the subtitle on screen.
#include "host/log.h"
#include "pgs/cursor.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kFirstObjectOffset = 11;
constexpr uint32_t kObjectIdsLen = 4;  // object id, window id, cropped flag
constexpr uint32_t kCompositionObjectLen = 8;
constexpr uint32_t kCropLen = 8;  // follows a composition object whose cropped flag is set
constexpr uint32_t kCroppedFlag = 0x80;

// Keeps which object each composition object shows and where, for as many
// as lie whole in the segment (up to PGS_COMPOSITION_OBJECTS_KEPT).
void KeepCompositionObjects(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  PgsKept *k = &hsnd->kept;
  k->composition_count = 0;
  if (len < kFirstObjectOffset) return;
  Cursor c = MakeCursor(payload, len);
  CursorSkip(&c, kFirstObjectOffset);
  for (uint32_t i = 0; i < hsnd->pgs_data.object_count && i < PGS_COMPOSITION_OBJECTS_KEPT; ++i) {
    if (CursorRemaining(c) < kCompositionObjectLen) return;
    PgsCompositionObject *o = &k->composition[k->composition_count];
    o->object_id = CursorReadBe16(&c);
    CursorSkip(&c, 1);  // window id
    const uint32_t flags = CursorReadByte(&c);
    o->x = CursorReadBe16(&c);
    o->y = CursorReadBe16(&c);
    if (o->x > hsnd->cur_format.video_width || o->y > hsnd->cur_format.video_height) {
      o->x = 0;
      o->y = 0;
    }
    ++k->composition_count;
    if ((flags & kCroppedFlag) != 0) CursorSkip(&c, kCropLen);
  }
}

}  // namespace

int32_t PgssubParsePresentationSegment(PGSDecode_Handle *hsnd, const uint8_t *payload,
                                       uint32_t len) {
  if (hsnd == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePresentationSegment",
               "Error: parse presentation fail!\n");
    return 1;
  }
  if (hsnd->presentation_flag == 0) hsnd->presentation_flag = 2;
  hsnd->cur_data.pts = hsnd->pts;
  hsnd->last_data.pts = hsnd->pts;

  // A segment shorter than its fixed fields reads the missing bytes as 0.
  Cursor c = MakeCursor(payload, len);
  hsnd->cur_format.video_width = CursorReadBe16(&c);
  hsnd->cur_format.video_height = CursorReadBe16(&c);
  CursorSkip(&c, 1);         // frame rate
  (void)CursorReadBe16(&c);  // composition number
  uint32_t compositionState = CursorReadByte(&c);
  if (compositionState != 0) {
    CursorSkip(&c, 2);
  } else {
    (void)CursorReadByte(&c);  // palette update flag
    (void)CursorReadByte(&c);  // palette id
    hsnd->last_data_flag = 2;
  }
  hsnd->pgs_data.object_count = CursorReadByte(&c);

  if (hsnd->pgs_data.object_count != 0 && kFirstObjectOffset < len) {
    CursorSkip(&c, kObjectIdsLen);
    uint32_t x = CursorReadBe16(&c);
    uint32_t y = CursorReadBe16(&c);
    if (x > hsnd->cur_format.video_width || y > hsnd->cur_format.video_height) {
      x = 0;
      y = 0;
    }
    hsnd->cur_format.x = x;
    hsnd->cur_format.y = y;
  }
  KeepCompositionObjects(hsnd, payload, len);
  hsnd->presentation_flag = 1;
  return 0;
}

int32_t PgssubParseWindowSegment(PGSDecode_Handle *hsnd, const uint8_t *, uint32_t) {
  hsnd->window_flag = 1;
  return 0;
}

int32_t PgssubParseDisplaySegment(PGSDecode_Handle *hsnd, const uint8_t *, uint32_t) {
  hsnd->display_flag = 1;
  return 0;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
