// The presentation, window and end-of-display-set segments. The presentation
// gives the video size, the first object's position, the object count and
// whether the display set only updates the subtitle on screen.
#include "host/log.h"
#include "pgs/gen1_decoder.h"

namespace subdec {
namespace pgs {
namespace {

// The first object's position is read by this generation's own rule (a
// segment cut inside it reads the missing bytes as 0); every object after
// it through the format core's composition reader.
constexpr uint32_t kFirstObjectOffset = kPresentationFixedLen;
constexpr uint32_t kObjectIdsLen = 4;  // object id, window id, cropped flag

// Keeps which object each composition object shows and where, for as many
// as lie whole in the segment (up to PGS_COMPOSITION_OBJECTS_KEPT). A
// position outside the video becomes 0, 0, as for the first object; window
// ids, flags and crop rectangles are not used by this generation.
void KeepCompositionObjects(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len) {
  PgsKept *k = &hsnd->kept;
  k->composition_count = 0;
  if (len < kFirstObjectOffset) return;
  ByteReader r = MakeReader(payload, len);
  ReaderSkip(&r, kFirstObjectOffset);
  for (uint32_t i = 0; i < hsnd->pgs_data.object_count && i < PGS_COMPOSITION_OBJECTS_KEPT; ++i) {
    PgsCompositionFields f;
    // A crop rectangle cut off by the segment's end ends the walk after it.
    if (PgsReadComposition(&r, &f) == PgsCompositionRead::kCut) return;
    PgsCompositionObject *o = &k->composition[k->composition_count];
    o->object_id = f.object_id;
    o->x = f.x;
    o->y = f.y;
    if (o->x > hsnd->cur_format.video_width || o->y > hsnd->cur_format.video_height) {
      o->x = 0;
      o->y = 0;
    }
    ++k->composition_count;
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
  ByteReader r = MakeReader(payload, len);
  hsnd->cur_format.video_width = ReadBe16(&r);
  hsnd->cur_format.video_height = ReadBe16(&r);
  ReaderSkip(&r, 1);   // frame rate
  (void)ReadBe16(&r);  // composition number
  uint32_t compositionState = ReadU8(&r);
  if (compositionState != 0) {
    ReaderSkip(&r, 2);
  } else {
    (void)ReadU8(&r);  // palette update flag
    (void)ReadU8(&r);  // palette id
    hsnd->last_data_flag = 2;
  }
  hsnd->pgs_data.object_count = ReadU8(&r);

  if (hsnd->pgs_data.object_count != 0 && kFirstObjectOffset < len) {
    ReaderSkip(&r, kObjectIdsLen);
    uint32_t x = ReadBe16(&r);
    uint32_t y = ReadBe16(&r);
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
