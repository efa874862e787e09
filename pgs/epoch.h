// The epoch-keeping PGS decoder handle and the steps that share it. An epoch
// holds objects, palettes and windows; each display set names which of them
// to show. Everything the handle owns comes from the host's allocator.
#ifndef SUBDEC_PGS_EPOCH_INTERNAL_H
#define SUBDEC_PGS_EPOCH_INTERNAL_H

#include <stdint.h>

#include "subdec/pgs_epoch.h"

namespace subdec {
namespace pgs {

constexpr uint32_t kEpochColours = 256;

struct EpochObject {
  bool used;     // holds an object of this epoch
  bool decoded;  // pixels are there (data complete and decoded)
  uint32_t id;
  uint32_t version;
  uint32_t width;
  uint32_t height;
  uint8_t *pixels;         // width * height palette indices
  uint32_t capacity;       // bytes at pixels; kept when the slot is freed, for reuse
  uint32_t decode_serial;  // the handle's serial when last decoded
  uint32_t lent_call;      // the call whose output points into pixels (0: none)
};

struct EpochWindow {
  bool used;
  uint32_t id;
  uint32_t x, y, width, height;
};

struct EpochPalette {
  bool defined;
  uint32_t version;
  uint32_t colours[kEpochColours];
};

struct EpochComposition {
  uint32_t object_id;
  uint32_t window_id;
  uint32_t flags;  // 0x80 cropped, 0x40 forced
  uint32_t x, y;
  uint32_t crop_x, crop_y, crop_width, crop_height;
};

// The object whose segments are being gathered.
struct EpochGather {
  bool active;
  uint32_t id;
  uint32_t version;
  uint32_t width, height;
  uint32_t expected;  // coded bytes the first segment announced
  uint32_t received;
  uint8_t *data;  // coded bytes; kept between objects for reuse
  uint32_t capacity;
};

struct EpochPresentation {
  bool open;  // a presentation segment was seen and its end segment not yet
  int64_t pts;
  uint32_t video_width, video_height;
  uint32_t number;
  uint32_t state;
  uint32_t palette_update;
  uint32_t palette_id;
  uint32_t count;
  EpochComposition objects[PGS_EPOCH_PICTURES_MAX];
};

}  // namespace pgs
}  // namespace subdec

struct PgsEpochDecoder {
  subdec::pgs::EpochPresentation set;
  uint32_t video_width, video_height;  // of the epoch, 0 before the first presentation
  subdec::pgs::EpochObject objects[PGS_EPOCH_OBJECTS_MAX];
  subdec::pgs::EpochWindow windows[PGS_EPOCH_WINDOWS_MAX];
  subdec::pgs::EpochPalette palettes[PGS_EPOCH_PALETTES];
  subdec::pgs::EpochGather gather;
  uint32_t pixels_held;    // sum of the object buffers' capacities
  uint32_t decode_serial;  // raised by every object decoded
  uint32_t shown_serial;   // decode_serial when the last display set was delivered
  // Segments after an end segment may replace an object whose pixels the
  // same call's output lends: its buffer is kept here until the next call.
  uint32_t call_serial;  // raised by every call
  uint8_t *retired[PGS_EPOCH_PICTURES_MAX];
  uint32_t retired_bytes[PGS_EPOCH_PICTURES_MAX];
  uint32_t lent_palette[subdec::pgs::kEpochColours];  // what the last output's palette points to
};

namespace subdec {
namespace pgs {

// Segment handlers; each logs what it refuses and leaves the handle sound.
void PgsEpochParsePresentation(PgsEpochDecoder *h, const uint8_t *p, uint32_t len, int64_t pts);
void PgsEpochParseWindows(PgsEpochDecoder *h, const uint8_t *p, uint32_t len);
void PgsEpochParsePalette(PgsEpochDecoder *h, const uint8_t *p, uint32_t len);
void PgsEpochParseObject(PgsEpochDecoder *h, const uint8_t *p, uint32_t len);

// The end segment: true when a display set was finished (and @p out filled,
// when given).
bool PgsEpochFinishDisplaySet(PgsEpochDecoder *h, PgsDisplaySet *out);

// Objects of the epoch.
EpochObject *PgsEpochFindObject(PgsEpochDecoder *h, uint32_t id);
// Drops every object, palette and window (buffers stay for reuse).
void PgsEpochForget(PgsEpochDecoder *h);
// Releases every buffer of the handle.
void PgsEpochRelease(PgsEpochDecoder *h);
// At the start of every call: what the last call lent is no longer used.
void PgsEpochNewCall(PgsEpochDecoder *h);

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
