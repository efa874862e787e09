// The epoch decoder's objects: segments gathered per object (a first
// segment with the size, then continuations, possibly over many payloads)
// into the object's own coded buffer, and kept by id for the rest of the
// epoch. Pixels are written from the coded data only when a delivered
// display set shows the object (PgsEpochDecodePixels), once per version.
// Buffers outlive the objects in them, so a new epoch reuses them.
#include <stdlib.h>
#include <string.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/core_format.h"
#include "pgs/epoch.h"
#include "pgs/rle.h"

namespace subdec {
namespace pgs {
namespace {

// The most coded bytes a w x h object can need: four per pixel (the longest
// code, 00 Cx xx c, used for a run of one) and two per line end, with a
// little slack.
uint64_t CodedLimit(uint32_t w, uint32_t hgt) { return 4ull * w * hgt + 2ull * hgt + 16; }

// Pixel bytes the objects of the epoch other than @p id will need.
uint64_t PixelsWanted(const PgsEpochDecoder *h, uint32_t id) {
  uint64_t sum = 0;
  for (const EpochObject &o : h->objects) {
    if (o.used && o.id != id) sum += uint64_t{o.width} * o.height;
  }
  return sum;
}

// The slot for object @p id: its own, else the free one whose pixel buffer
// fits @p need most closely, else the free one with the largest buffer,
// else null.
EpochObject *SlotFor(PgsEpochDecoder *h, uint32_t id, uint32_t need) {
  EpochObject *own = PgsEpochFindObject(h, id);
  if (own != nullptr) return own;
  EpochObject *fit = nullptr, *largest = nullptr;
  for (EpochObject &o : h->objects) {
    if (o.used) continue;
    if (o.capacity >= need && (fit == nullptr || o.capacity < fit->capacity)) fit = &o;
    if (largest == nullptr || o.capacity > largest->capacity) largest = &o;
  }
  return fit != nullptr ? fit : largest;
}

void FreePixels(PgsEpochDecoder *h, EpochObject *o) {
  h->pixels_held -= o->capacity;
  free(o->pixels);
  o->pixels = nullptr;
  o->capacity = 0;
  o->dirty_from = 0;
  o->dirty_to = 0;
}

void FreeCoded(PgsEpochDecoder *h, EpochObject *o) {
  h->coded_held -= o->coded_capacity;
  free(o->coded);
  o->coded = nullptr;
  o->coded_capacity = 0;
  o->coded_len = 0;
}

// Frees the pixel buffers no one needs now, to make room for @p keep's:
// those of free slots and of objects whose pixels are still to be written,
// but none that this call's output lends.
void ReleaseIdlePixels(PgsEpochDecoder *h, const EpochObject *keep) {
  for (EpochObject &o : h->objects) {
    if (&o == keep || o.pixels == nullptr || o.lent_call == h->call_serial) continue;
    if (!o.used || o.pending || !o.complete) FreePixels(h, &o);
  }
}

// Frees the coded buffers no one needs now: those of free slots and of
// objects whose pixels are written.
void ReleaseIdleCoded(PgsEpochDecoder *h, const EpochObject *keep) {
  for (EpochObject &o : h->objects) {
    if (&o == keep || o.coded == nullptr) continue;
    if (!o.used || (o.complete && !o.pending)) FreeCoded(h, &o);
  }
}

// Gives @p o a pixel buffer of at least @p need bytes within the handle's
// pixel cap, freeing before it allocates; false (logged) when it cannot.
bool EnsurePixels(PgsEpochDecoder *h, EpochObject *o, uint32_t need) {
  if (o->capacity >= need) return true;
  if (need > PGS_EPOCH_PIXELS_MAX - (h->pixels_held - o->capacity)) {
    ReleaseIdlePixels(h, o);
    if (need > PGS_EPOCH_PIXELS_MAX - (h->pixels_held - o->capacity)) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                    "object %u refused: %u more pixel bytes would pass the handle's %u\n", o->id,
                    need, static_cast<uint32_t>(PGS_EPOCH_PIXELS_MAX));
      return false;
    }
  }
  FreePixels(h, o);
  o->pixels = static_cast<uint8_t *>(PlayerMallocZ(need));
  if (o->pixels == nullptr) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "cannot allocate %u bytes for object %u\n", need, o->id);
    return false;
  }
  MeterPixels(&h->meter, need);  // the host clears it
  o->capacity = need;
  o->dirty_from = 0;
  o->dirty_to = 0;
  h->pixels_held += need;
  return true;
}

// Gives @p o a coded buffer of at least @p need bytes, keeping its first
// @p keep bytes; it grows by doubling up to @p most, so an object's bytes
// are copied a bounded number of times however it is split. Within the
// handle's coded cap; false (logged) when that is not possible.
bool EnsureCoded(PgsEpochDecoder *h, EpochObject *o, uint32_t need, uint32_t keep, uint32_t most) {
  if (o->coded_capacity >= need) return true;
  uint64_t grown = uint64_t{o->coded_capacity} * 2;
  if (grown > most) grown = most;
  uint32_t want = grown > need ? static_cast<uint32_t>(grown) : need;
  const uint32_t others = h->coded_held - o->coded_capacity;
  if (want > PGS_EPOCH_CODED_MAX - others) {
    ReleaseIdleCoded(h, o);
    const uint32_t room = PGS_EPOCH_CODED_MAX - (h->coded_held - o->coded_capacity);
    if (need > room) {
      PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                    "object %u refused: %u coded bytes would pass the handle's %u\n", o->id, need,
                    static_cast<uint32_t>(PGS_EPOCH_CODED_MAX));
      return false;
    }
    if (want > room) want = room;
  }
  uint8_t *grownBlock = nullptr;
  if (keep != 0) {
    grownBlock = static_cast<uint8_t *>(PlayerReallocS(o->coded, o->coded_capacity, want));
  } else {
    free(o->coded);
    grownBlock = static_cast<uint8_t *>(PlayerMallocZ(want));
  }
  // Either way the old block is gone.
  h->coded_held -= o->coded_capacity;
  o->coded = grownBlock;
  o->coded_capacity = 0;
  if (grownBlock == nullptr) {
    o->coded_len = 0;
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "cannot allocate %u bytes for the data of object %u\n", want, o->id);
    return false;
  }
  MeterPixels(&h->meter, want);  // cleared or copied by the host
  o->coded_capacity = want;
  h->coded_held += want;
  return true;
}

// After a decode of @p need bytes: what is known to hold 0 now. Within the
// object, the bytes before its first non-transparent write and those from
// where it stops being sound (cleared) or where its last transparent runs
// began; beyond it, what was known before.
void NoteZeros(EpochObject *o, uint32_t need, const PgsRleZeros &zeros, uint32_t intact) {
  uint32_t from = zeros.zero_head;
  uint32_t to = zeros.zero_tail < intact ? zeros.zero_tail : intact;
  if (from >= to) from = to = 0;
  if (o->dirty_to > need) {
    const uint32_t beyond = o->dirty_from > need ? o->dirty_from : need;
    if (from == to) from = beyond;
    to = o->dirty_to;
  }
  o->dirty_from = from;
  o->dirty_to = to;
}

void DropObject(EpochObject *o) {
  o->used = false;
  o->complete = false;
  o->pending = false;
  o->damaged = false;
  o->coded_len = 0;
}

// The object being gathered has all its data, or gets no more: short of
// what it declared, it is damaged.
void Complete(PgsEpochDecoder *h, EpochObject *o) {
  EpochGather &g = h->gather;
  g.active = false;
  o->coded_len = g.received;
  o->complete = true;
  o->pending = true;
  o->damaged = g.received < g.expected;
  o->data_serial = ++h->data_serial;
}

// Appends @p n coded bytes to the object being gathered; completes it when
// they are all there (or its last segment came).
void Append(PgsEpochDecoder *h, EpochObject *o, const uint8_t *bytes, uint32_t n,
            uint32_t sequence) {
  EpochGather &g = h->gather;
  const uint32_t room = g.expected - g.received;
  if (n > room) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParseObject",
                  "object %u: %u bytes beyond its declared %u ignored\n", g.id, n - room,
                  g.expected);
    n = room;
  }
  if (n != 0) {
    if (!EnsureCoded(h, o, g.received + n, g.received, g.expected)) {
      g.active = false;
      DropObject(o);
      return;
    }
    SUBDEC_MEMCPY_S("PgsEpochParseObject", o->coded + g.received, o->coded_capacity - g.received,
                    bytes, n);
    MeterPixels(&h->meter, n);
  }
  g.received += n;
  if (g.received == g.expected) {
    Complete(h, o);
  } else if ((sequence & kLastInSequence) != 0) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParseObject",
                  "object %u: last segment after %u of %u declared bytes\n", g.id, g.received,
                  g.expected);
    Complete(h, o);
  }
}

void FirstSegment(PgsEpochDecoder *h, ByteReader *r, const PgsObjectHeader &head) {
  const uint32_t id = head.id;
  PgsEpochCutGather(h, "a new object began");
  if (ReaderLeft(*r) < kFirstHeaderLen - kObjectHeaderLen) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "first segment of object %u has %u bytes, needs %u: ignored\n", id,
                  ReaderLeft(*r) + kObjectHeaderLen, kFirstHeaderLen);
    return;
  }
  const uint32_t declared = ReadBe24(r);
  const uint32_t w = ReadBe16(r);
  const uint32_t hgt = ReadBe16(r);
  const uint32_t vw = h->set.open ? h->set.video_width : h->video_width;
  const uint32_t vh = h->set.open ? h->set.video_height : h->video_height;
  const char *why = nullptr;
  if (w == 0 || hgt == 0) {
    why = "empty";
  } else if (w > PGS_EPOCH_SIDE_MAX || hgt > PGS_EPOCH_SIDE_MAX) {
    why = "a side is over 4096";
  } else if (vw != 0 && (w > vw || hgt > vh)) {
    why = "larger than the video";
  } else if (declared < kSizeFieldsLen) {
    why = "its data length is under 4";
  } else if (declared - kSizeFieldsLen > PGS_EPOCH_CODED_MAX ||
             declared - kSizeFieldsLen > CodedLimit(w, hgt)) {
    why = "its data length is beyond what its size can need";
  }
  if (why != nullptr) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "object %u of %u x %u (video %u x %u, %u data bytes) refused: %s\n", id, w, hgt,
                  vw, vh, declared, why);
    // A refused new version leaves no stale picture behind.
    EpochObject *old = PgsEpochFindObject(h, id);
    if (old != nullptr) DropObject(old);
    return;
  }
  const uint32_t need = w * hgt;
  if (need > PGS_EPOCH_PIXELS_MAX - PixelsWanted(h, id)) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "object %u refused: %u more pixel bytes would pass the handle's %u\n", id, need,
                  static_cast<uint32_t>(PGS_EPOCH_PIXELS_MAX));
    EpochObject *old = PgsEpochFindObject(h, id);
    if (old != nullptr) DropObject(old);
    return;
  }
  EpochObject *o = SlotFor(h, id, need);
  if (o == nullptr) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "object %u refused: an epoch holds at most %u objects\n", id,
                  static_cast<uint32_t>(PGS_EPOCH_OBJECTS_MAX));
    return;
  }
  o->used = true;
  o->complete = false;
  o->pending = false;
  o->damaged = false;
  o->id = id;
  o->version = head.version;
  o->width = w;
  o->height = hgt;
  o->coded_len = 0;
  EpochGather &g = h->gather;
  g.active = true;
  g.id = id;
  g.version = head.version;
  g.width = w;
  g.height = hgt;
  g.expected = declared - kSizeFieldsLen;
  g.received = 0;
  const uint32_t here = ReaderLeft(*r);
  Append(h, o, ReadSpan(r, here), here, head.sequence);
}

}  // namespace

void PgsEpochCutGather(PgsEpochDecoder *h, const char *why) {
  EpochGather &g = h->gather;
  if (!g.active) return;
  EpochObject *o = PgsEpochFindObject(h, g.id);
  g.active = false;
  if (o == nullptr) return;
  PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                "object %u: %s after %u of %u bytes: shown as far as they go, marked damaged\n",
                g.id, why, g.received, g.expected);
  Complete(h, o);
}

EpochObject *PgsEpochFindObject(PgsEpochDecoder *h, uint32_t id) {
  for (EpochObject &o : h->objects) {
    if (o.used && o.id == id) return &o;
  }
  return nullptr;
}

bool PgsEpochDecodePixels(PgsEpochDecoder *h, EpochObject *o) {
  if (!o->pending) return true;
  const uint32_t need = o->width * o->height;
  if (!EnsurePixels(h, o, need)) {
    DropObject(o);
    return false;
  }
  o->pending = false;
  PgsRleZeros zeros{o->dirty_from, o->dirty_to, 0, 0};
  const PgsRleResult r =
      PgsRleDecodeOver(o->coded, o->coded_len, o->pixels, o->width, o->height, &zeros);
  // The runs, then the clear after the first fault (or after the last run).
  MeterPixels(&h->meter, uint64_t{r.pixels} + (need - r.intact));
  o->coded_len = 0;
  // Nothing after the first fault is drawn: a broken line would shift
  // every later one. What no good run reached is transparent, whatever the
  // buffer held before.
  if (r.intact < need) {
    SUBDEC_MEMSET_S("PgsEpochParseObject", o->pixels + r.intact, need - r.intact, 0,
                    need - r.intact);
  }
  NoteZeros(o, need, zeros, r.intact);
  if (r.stop != 0 || r.intact < need) {
    o->damaged = true;
    const uint32_t line = o->width != 0 ? r.intact / o->width : 0;
    const uint32_t column = o->width != 0 ? r.intact % o->width : 0;
    const char *why = r.stop == PGS_RLE_LINE_MISPLACED    ? "a line is not as wide as the object"
                      : r.stop == PGS_RLE_TOO_MANY_PIXELS ? "a run passes the object's end"
                                                          : "its data ends early";
    PGS_EPOCH_LOG(h, SUBDEC_LOG_WARN, "PgsEpochParseObject",
                  "object %u (%u x %u): %s; drawn up to line %u, column %u (%u of %u pixels), "
                  "the rest transparent\n",
                  o->id, o->width, o->height, why, line, column, r.intact, need);
  }
  return true;
}

void PgsEpochParseObject(PgsEpochDecoder *h, ByteReader *r) {
  if (ReaderLeft(*r) <= kObjectHeaderLen) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "object segment of %u bytes: ignored\n", ReaderLeft(*r));
    return;
  }
  const PgsObjectHeader head = PgsReadObjectHeader(r);
  if ((head.sequence & kFirstInSequence) != 0) {
    FirstSegment(h, r, head);
    return;
  }
  EpochGather &g = h->gather;
  EpochObject *o = g.active && g.id == head.id ? PgsEpochFindObject(h, head.id) : nullptr;
  if (o == nullptr) {
    PGS_EPOCH_LOG(h, SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                  "continuation of object %u, which is not being gathered: ignored\n", head.id);
    return;
  }
  const uint32_t n = ReaderLeft(*r);
  Append(h, o, ReadSpan(r, n), n, head.sequence);
}

void PgsEpochForget(PgsEpochDecoder *h) {
  for (EpochObject &o : h->objects) DropObject(&o);
  for (EpochWindow &w : h->windows) w.used = false;
  for (EpochPalette &p : h->palettes) p.defined = false;
  h->gather.active = false;
}

void PgsEpochNewCall(PgsEpochDecoder *h) {
  ++h->call_serial;
  if (h->call_serial == 0) h->call_serial = 1;  // 0 marks a buffer lent by no call
  MeterStart(&h->meter);
  h->log_left = kEpochLogLinesPerCall;
  h->log_dropped = 0;
}

void PgsEpochRelease(PgsEpochDecoder *h) {
  for (EpochObject &o : h->objects) {
    FreePixels(h, &o);
    FreeCoded(h, &o);
  }
}

const WorkMeter &PgsEpochLastWork(const PgsEpochDecoder *h) { return h->meter; }

uint64_t PgsEpochBytesHeld(const PgsEpochDecoder *h) {
  return sizeof(PgsEpochDecoder) + uint64_t{h->pixels_held} + h->coded_held;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
