// The PGS format itself, shared by both decoder generations: segment types,
// the segment walk, the composition object and palette entry layouts and
// the object segment's header. Everything reads through the library's
// bounded reader; what a short field means is each caller's decision.
#ifndef SUBDEC_PGS_CORE_FORMAT_H
#define SUBDEC_PGS_CORE_FORMAT_H

#include <stdint.h>

#include "host/byte_reader.h"

namespace subdec {
namespace pgs {

// Segment types.
constexpr uint32_t PGS_PALETTE_SEGMENT = 0x14;
constexpr uint32_t PGS_PICTURE_SEGMENT = 0x15;  // an object
constexpr uint32_t PGS_PRESENTATION_SEGMENT = 0x16;
constexpr uint32_t PGS_WINDOW_SEGMENT = 0x17;
constexpr uint32_t PGS_DISPLAY_SEGMENT = 0x80;  // the end of a display set

constexpr uint32_t kSegmentHeaderLen = 3;  // type, 16-bit length

// One segment header of the walk.
struct PgsSegmentHeader {
  uint32_t type;
  uint32_t length;         // as declared
  uint32_t left;           // payload bytes after the header, before the payload's end
  const uint8_t *payload;  // the bytes after the header (min(length, left) of them)
};

// Reads the header at the reader's position and leaves the reader at the
// segment's payload; false (nothing read) when fewer than 3 bytes are left.
// The caller decides what a length beyond `left` means and moves past the
// payload itself.
inline bool PgsReadSegmentHeader(ByteReader *r, PgsSegmentHeader *s) {
  if (ReaderLeft(*r) < kSegmentHeaderLen) return false;
  s->type = ReadU8(r);
  s->length = ReadBe16(r);
  s->left = ReaderLeft(*r);
  s->payload = r->data + r->pos;
  return true;
}

// Presentation segment: video size, frame rate, composition number, state,
// palette update flag, palette id, object count; then the composition objects.
constexpr uint32_t kPresentationFixedLen = 11;
constexpr uint32_t kPaletteUpdateFlag = 0x80;

// Composition object: object id, window id, flags, x, y; a crop rectangle
// follows when the cropped flag is set.
constexpr uint32_t kCompositionObjectLen = 8;
constexpr uint32_t kCropLen = 8;
constexpr uint32_t kCroppedFlag = 0x80;
constexpr uint32_t kForcedFlag = 0x40;

struct PgsCompositionFields {
  uint32_t object_id;
  uint32_t window_id;
  uint32_t flags;
  uint32_t x, y;
  uint32_t crop_x, crop_y, crop_width, crop_height;  // 0 unless cropped
};

enum class PgsCompositionRead {
  kCut,      // fewer than the fixed 8 bytes left: nothing read
  kWhole,    // the object and, when cropped, its whole crop rectangle
  kCropCut,  // cropped, but the rectangle runs past the segment (read as 0s)
};

inline PgsCompositionRead PgsReadComposition(ByteReader *r, PgsCompositionFields *o) {
  if (ReaderLeft(*r) < kCompositionObjectLen) return PgsCompositionRead::kCut;
  o->object_id = ReadBe16(r);
  o->window_id = ReadU8(r);
  o->flags = ReadU8(r);
  o->x = ReadBe16(r);
  o->y = ReadBe16(r);
  o->crop_x = o->crop_y = o->crop_width = o->crop_height = 0;
  if ((o->flags & kCroppedFlag) == 0) return PgsCompositionRead::kWhole;
  const bool whole = ReaderLeft(*r) >= kCropLen;
  o->crop_x = ReadBe16(r);
  o->crop_y = ReadBe16(r);
  o->crop_width = ReadBe16(r);
  o->crop_height = ReadBe16(r);
  return whole ? PgsCompositionRead::kWhole : PgsCompositionRead::kCropCut;
}

// Palette segment: palette id, version, then 5-byte entries.
constexpr uint32_t kPaletteHeaderLen = 2;
constexpr uint32_t kPaletteEntryLen = 5;

struct PgsPaletteEntry {
  uint32_t index, y, cr, cb, alpha;
};

// Calls @p take for every whole entry left in @p r; returns the bytes left
// after the last whole entry.
template <typename Take>
uint32_t PgsForEachPaletteEntry(ByteReader *r, Take take) {
  // One bounded read for all whole entries, then a plain pointer: a reader
  // updated per entry was stored and reloaded around every colour written.
  const uint32_t count = ReaderLeft(*r) / kPaletteEntryLen;
  const uint8_t *b = ReadSpan(r, count * kPaletteEntryLen);
  for (uint32_t i = 0; i < count; ++i, b += kPaletteEntryLen) {
    PgsPaletteEntry e;
    e.index = b[0];
    e.y = b[1];
    e.cr = b[2];
    e.cb = b[3];
    e.alpha = b[4];
    take(e);
  }
  return ReaderLeft(*r);
}

// Object segment: id, version, sequence flags; a first segment goes on with
// the 24-bit data length (which counts the width and height fields), width
// and height, then the run-length data.
constexpr uint32_t kObjectHeaderLen = 4;
constexpr uint32_t kFirstHeaderLen = 11;
constexpr uint32_t kSizeFieldsLen = 4;
constexpr uint32_t kFirstInSequence = 0x80;
constexpr uint32_t kLastInSequence = 0x40;

struct PgsObjectHeader {
  uint32_t id, version, sequence;
};

inline PgsObjectHeader PgsReadObjectHeader(ByteReader *r) {
  PgsObjectHeader o;
  o.id = ReadBe16(r);
  o.version = ReadU8(r);
  o.sequence = ReadU8(r);
  return o;
}

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
