// The epoch-keeping PGS decoder handle and the steps that share it. An epoch
// holds objects, palettes and windows; each display set names which of them
// to show. Everything the handle owns comes from the host's allocator.
#ifndef SUBDEC_PGS_EPOCH_INTERNAL_H
#define SUBDEC_PGS_EPOCH_INTERNAL_H

#include <stdint.h>

#include "host/byte_reader.h"
#include "host/log.h"
#include "host/work_meter.h"
#include "host/ycbcr.h"
#include "pgs/core_format.h"
#include "subdec/pgs_epoch.h"

namespace subdec {
namespace pgs {

constexpr uint32_t kEpochColours = 256;

// An object keeps its coded data until a delivered display set shows it;
// only then are its pixels written, once. So an object replaced, or shown
// by display sets no one receives, costs its bytes and nothing more.
struct EpochObject {
  bool used;      // holds an object of this epoch
  bool complete;  // its data is all there (it may be shown)
  bool pending;   // complete, and its pixels not yet written from coded
  bool damaged;   // its data came short or its runs broke: shown as far as they went
  uint32_t id;
  uint32_t version;
  uint32_t width;
  uint32_t height;
  uint8_t *pixels;    // width * height palette indices, once written
  uint32_t capacity;  // bytes at pixels; kept when the slot is freed, for reuse
  // Every byte at pixels outside [dirty_from, dirty_to) holds 0 (what the
  // last decodes left), so long transparent runs over them cost no stores.
  uint32_t dirty_from, dirty_to;
  uint8_t *coded;           // the run-length data, as it arrived
  uint32_t coded_len;       // bytes of it
  uint32_t coded_capacity;  // bytes at coded; kept for reuse
  uint32_t data_serial;     // the handle's serial when its data was completed
  uint32_t lent_call;       // the call whose output points into pixels (0: none)
};

struct EpochWindow {
  bool used;
  uint32_t id;
  uint32_t x, y, width, height;
};

struct EpochPalette {
  bool defined;
  uint32_t version;
  uint16_t matrix, range;  // SUBDEC_MATRIX_* (never auto) and SUBDEC_RANGE_* of its last segment
  uint32_t colours[kEpochColours];
};

// The object whose segments are being gathered (into its own coded buffer).
struct EpochGather {
  bool active;
  uint32_t id;
  uint32_t version;
  uint32_t width, height;
  uint32_t expected;  // coded bytes the first segment announced
  uint32_t received;
};

struct EpochPresentation {
  bool open;  // a presentation segment was seen and its end segment not yet
  int64_t pts;
  uint32_t video_width, video_height;
  uint32_t number;
  uint32_t state;
  uint32_t palette_update;
  uint32_t palette_id;
  uint32_t frame_rate;  // the video descriptor's frame-rate byte
  uint32_t count;
  PgsCompositionFields objects[PGS_EPOCH_PICTURES_MAX];
};

// The video descriptor's frame-rate byte as a fraction (0/0: not a known code).
struct PgsFrameRate {
  uint32_t num, den;
};
PgsFrameRate PgsEpochFrameRate(uint32_t code);

}  // namespace pgs
}  // namespace subdec

struct PgsEpochDecoder {
  subdec::pgs::EpochPresentation set;
  uint32_t video_width, video_height;  // of the epoch, 0 before the first presentation
  subdec::pgs::EpochObject objects[PGS_EPOCH_OBJECTS_MAX];
  subdec::pgs::EpochWindow windows[PGS_EPOCH_WINDOWS_MAX];
  subdec::pgs::EpochPalette palettes[PGS_EPOCH_PALETTES];
  subdec::pgs::EpochGather gather;
  uint32_t pixels_held;   // sum of the pixel buffers' capacities
  uint32_t coded_held;    // sum of the coded buffers' capacities
  uint32_t data_serial;   // raised by every object whose data is completed
  uint32_t shown_serial;  // data_serial when a display set was last delivered
  // Pixels are written only for the first display set a call delivers, so
  // nothing written later in the call can touch what that output lends.
  uint32_t call_serial;                               // raised by every call
  uint32_t lent_palette[subdec::pgs::kEpochColours];  // what the last output's palette points to
  subdec::WorkMeter meter;                            // what the current (or last) call did
  uint32_t log_left;                                  // lines this call may still log
  uint32_t log_dropped;                               // lines this call did not log
  uint32_t matrix_choice, range_choice;  // the caller's; zero (automatic, limited) at first
};

static_assert(sizeof(PgsEpochDecoder) <= PGS_EPOCH_HANDLE_MAX, "the handle's stated size");

namespace subdec {
namespace pgs {

// A hostile payload may hold thousands of bad segments: one call logs at
// most this many lines about them, then counts the rest and says how many.
constexpr uint32_t kEpochLogLinesPerCall = 32;

// Automatic: BT.709 above 576 lines, BT.601 otherwise, as the first generation.
constexpr uint32_t PgsEpochResolveMatrix(uint32_t choice, uint32_t videoHeight) {
  if (choice != SUBDEC_MATRIX_AUTO) return choice;
  return videoHeight > 576 ? SUBDEC_MATRIX_BT709 : SUBDEC_MATRIX_BT601;
}

// SUBDEC_LOG within the call's line budget.
#define PGS_EPOCH_LOG(h, level, step, ...)  \
  do {                                      \
    if ((h)->log_left != 0) {               \
      --(h)->log_left;                      \
      SUBDEC_LOG(level, step, __VA_ARGS__); \
    } else {                                \
      ++(h)->log_dropped;                   \
    }                                       \
  } while (0)

// Segment handlers; each logs what it refuses and leaves the handle sound.
// Each reads its segment's payload through @p r.
void PgsEpochParsePresentation(PgsEpochDecoder *h, ByteReader *r, int64_t pts);
void PgsEpochParseWindows(PgsEpochDecoder *h, ByteReader *r);
void PgsEpochParsePalette(PgsEpochDecoder *h, ByteReader *r);
void PgsEpochParseObject(PgsEpochDecoder *h, ByteReader *r);
// The object being gathered gets no more data (@p why): it is kept with
// what it has, damaged, and shown as far as that goes.
void PgsEpochCutGather(PgsEpochDecoder *h, const char *why);

// The end segment: true when a display set was finished (and @p out filled,
// when given).
bool PgsEpochFinishDisplaySet(PgsEpochDecoder *h, PgsDisplaySet *out);

// Objects of the epoch.
EpochObject *PgsEpochFindObject(PgsEpochDecoder *h, uint32_t id);
// Writes the pixels of @p o from its coded data when they are pending;
// false (logged) when the handle cannot hold them (the object is dropped).
bool PgsEpochDecodePixels(PgsEpochDecoder *h, EpochObject *o);
// Drops every object, palette and window (buffers stay for reuse).
void PgsEpochForget(PgsEpochDecoder *h);
// Releases every buffer of the handle.
void PgsEpochRelease(PgsEpochDecoder *h);
// At the start of every call: what the last call lent is no longer used.
void PgsEpochNewCall(PgsEpochDecoder *h);

// For tests (not exported): the work of the last call, and the bytes the
// handle holds from the host now (the handle itself included).
const WorkMeter &PgsEpochLastWork(const PgsEpochDecoder *h);
uint64_t PgsEpochBytesHeld(const PgsEpochDecoder *h);

}  // namespace pgs
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
