// The PGS decoder handle and the steps that share it. Segment handlers take
// the handle, the segment payload and its length, and return 0 or 1.
#ifndef SUBDEC_PGS_GEN1_DECODER_H
#define SUBDEC_PGS_GEN1_DECODER_H

#include <stdint.h>

#include <atomic>

// Every C-heap block of the PGS decoder (the handle, the reassembly buffer,
// bitmaps, palettes and the caller's copies) comes from subdec::PlainMalloc,
// the library's allocation seam, so tests and fuzzers can refuse any of them.
#include "host/plain_alloc.h"
#include "pgs/core_format.h"
#include "pgs/rle.h"
#include "subdec/pgs.h"

// The handshake fields must work without a lock library at run time.
static_assert(std::atomic<int32_t>::is_always_lock_free, "32-bit atomics must be lock-free");

namespace subdec {
namespace pgs {

// Largest run-length data length of one object accepted (10 MiB).
constexpr uint32_t PGS_RLE_DATA_LEN_MAX = 0xA00000;

// Largest object width and height accepted. No authored video is larger than
// 3840 x 2160; the cap bounds one bitmap at 16 MiB, also on 32-bit devices.
constexpr uint32_t PGS_OBJECT_SIZE_MAX = 4096;

// A released bitmap block up to this size is kept for the next object
// rather than freed, so a stream of subtitles does not allocate (and fault
// in) a fresh bitmap per display set. 2 MiB holds a full 1920 x 1080 object.
constexpr uint32_t PGS_SPARE_BLOCK_MAX = 2u << 20;

// Composition objects of a presentation whose positions are kept, to place
// the delivered object where the composition shows it. The format allows two.
constexpr uint32_t PGS_COMPOSITION_OBJECTS_KEPT = 16;

constexpr uint32_t PGS_BITS_PER_PIXEL = 8;
constexpr uint32_t PGS_BITS_PER_COLOR = 32;
constexpr uint32_t PGS_COLOR_COUNT = 256;

// Object reassembly state, plus the object count of the presentation.
struct PgsData {
  uint32_t object_count;    // composition objects of the presentation segment
  uint32_t rle_recv_len;    // run-length bytes gathered so far
  uint32_t rle_remain_len;  // bytes still expected from continuations
  uint32_t rleDataLen;      // size of rle: the object data length minus 4
  uint32_t picSize;         // width * height
  uint32_t height;          // lines after which decoding stops
  uint32_t width;           // line length for the end-of-line check
  uint8_t *rle;             // reassembly buffer, rleDataLen bytes
};

// A composition object of the presentation: which object it shows, where.
struct PgsCompositionObject {
  uint32_t object_id;
  uint32_t x, y;  // 0, 0 when outside the video, as for the first object
};

// What this implementation keeps beside the handle's public fields: the
// sizes of the blocks (so a block large enough is used again rather than
// freed and allocated), which object each bitmap shows, and the composition
// objects of the display set being gathered.
struct PgsKept {
  uint32_t rle_capacity;        // bytes of the block at pgs_data.rle
  uint32_t cur_capacity;        // bytes of the block at cur_data.pixels
  uint32_t last_capacity;       // bytes of the block at last_data.pixels
  uint32_t firsts_ahead;        // object first segments still to come in this packet
  const uint8_t *pending_data;  // run-length data whose pixels cur_data still lacks, or null
  uint32_t pending_len;         // its bytes
  uint8_t *pending_block;       // the reassembly block pending_data lies in, or null
  uint8_t *spare;               // a released bitmap block kept for the next object, or null
  uint32_t spare_capacity;      // its bytes, at most PGS_SPARE_BLOCK_MAX
  uint32_t object_id;           // id of the object being gathered
  uint32_t cur_object_id;       // id of the object in cur_data
  uint32_t last_object_id;      // id of the object in last_data
  uint32_t composition_count;   // entries of composition
  PgsCompositionObject composition[PGS_COMPOSITION_OBJECTS_KEPT];
};

}  // namespace pgs
}  // namespace subdec

// Owned by the caller from PgsSubDecCreate to PgsSubDecDelete; up to five
// heap blocks hang off it (rle, both bitmaps, both palettes), each pointer
// null or the only reference to its block.
struct PGSDecode_Handle {
  int32_t palette_flag;       // 0 none, 2 parsing, 1 parsed, -1 failed
  int32_t picture_flag;       // 0 none, 2 gathering, 1 decoded, -1 failed
  int32_t presentation_flag;  // 0 none, 2 parsing, 1 parsed
  int32_t window_flag;        // 1 once a window segment was seen
  int32_t display_flag;       // 1 once the end segment was seen
  int32_t new_data_flag;      // 2 complete, 1 being delivered
  int32_t last_data_flag;     // 2 re-show the last subtitle, 1 being delivered
  subdec::pgs::PgsData pgs_data;
  PgsBitmapData cur_data;               // display set being decoded
  PgsBitmapFormat cur_format;           // its format and palette
  PgsBitmapData last_data;              // bitmap kept from the previous display set
  PgsBitmapFormat last_format;          // its format and palette
  std::atomic<int32_t> decoding_count;  // PgsSubDecode calls inside the handle
  std::atomic<int32_t> delete_flag;     // 1 once PgsSubDecDelete has begun
  int32_t state;                        // 1 ready, 2 gathering, 4 finished
  int64_t pts;                          // time stamp of the packet being decoded
  subdec::pgs::PgsKept kept;            // bookkeeping beside the fields above
};

namespace subdec {
namespace pgs {

constexpr int32_t PGS_STATE_READY = 1;
constexpr int32_t PGS_STATE_GATHERING = 2;
constexpr int32_t PGS_STATE_FINISHED = 4;

using SegmentHandler = int32_t (*)(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len);

struct SegmentEntry {
  uint32_t type;
  SegmentHandler handler;
};

extern const SegmentEntry g_pgsSegmentTable[5];

// Handle set-up (creation).
void PgssubInit(PGSDecode_Handle *hsnd);

// Segment handlers.
int32_t PgssubParsePaletteSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len);
int32_t PgssubParsePictureSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len);
int32_t PgssubParsePresentationSegment(PGSDecode_Handle *hsnd, const uint8_t *payload,
                                       uint32_t len);
int32_t PgssubParseWindowSegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len);
int32_t PgssubParseDisplaySegment(PGSDecode_Handle *hsnd, const uint8_t *payload, uint32_t len);

// One palette entry to its colour word.
uint32_t PgssubYcrcbToArgb(uint32_t y, uint32_t cr, uint32_t cb, uint32_t alpha);

// Run-length decoding of the gathered object data into a fresh bitmap.
int32_t PgssubDecodeGetbmpDataBuf(PGSDecode_Handle *hsnd);
// The shared loop with the line message; pixels holds width * height bytes.
PgsRleResult PgssubDecodeRle(const uint8_t *rle, uint32_t rleLen, uint8_t *pixels, uint32_t width,
                             uint32_t height);

// Display-set completion after the segment loop; returns the call's result.
int32_t PgssubCompleteDisplaySet(PGSDecode_Handle *hsnd, PgsSubData *out, int32_t result);
void PgssubReset(PGSDecode_Handle *hsnd);

// Shared by the completion and the reset: every format field but the palette.
void CopyFormatFields(PgsBitmapFormat *to, const PgsBitmapFormat &from);
// A palette block of count words from malloc, or null (count 0 or over 256).
uint32_t *AllocPalette(uint32_t count);

// Keeps a released bitmap block as the spare (freeing the one before), or
// frees it when it is over PGS_SPARE_BLOCK_MAX.
void PgsKeepSpare(PGSDecode_Handle *hsnd, uint8_t *block, uint32_t capacity);

// An object followed by another object in the same packet is decoded without
// writing its pixels: its size, flags and log lines come at once, its pixels
// only when the packet's segments are done and it is still the bitmap. So
// objects replaced within one call cost no bitmap fill each.
void PgssubWritePending(PGSDecode_Handle *hsnd);
void PgssubDropPending(PGSDecode_Handle *hsnd);

// Releases every block of the handle (not the handle itself).
void PgssubReleaseBlocks(PGSDecode_Handle *hsnd);

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
