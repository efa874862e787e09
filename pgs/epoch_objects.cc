// The epoch decoder's objects: segments gathered per object (a first
// segment with the size, then continuations, possibly over many payloads),
// decoded once when complete and kept by id for the rest of the epoch.
// Buffers outlive the objects in them, so a new epoch reuses them.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/cursor.h"
#include "pgs/epoch.h"
#include "pgs/rle.h"

namespace subdec {
namespace pgs {
namespace {

constexpr uint32_t kObjectHeaderLen = 4;  // id, version, sequence flags
constexpr uint32_t kFirstHeaderLen = 11;  // ... data length, width, height
constexpr uint32_t kSizeFieldsLen = 4;    // width and height count in the data length
constexpr uint32_t kFirstInSequence = 0x80;
constexpr uint32_t kLastInSequence = 0x40;

// The most coded bytes a w x h object can need: four per pixel (the longest
// code, 00 Cx xx c, used for a run of one) and two per line end, with a
// little slack.
uint64_t CodedLimit(uint32_t w, uint32_t hgt) { return 4ull * w * hgt + 2ull * hgt + 16; }

// The buffer of @p o is lent by this call's output: set it aside until the
// next call, so @p o gets a fresh one.
void RetireIfLent(PgsEpochDecoder *h, EpochObject *o) {
  if (o->pixels == nullptr || o->lent_call != h->call_serial) return;
  for (uint32_t i = 0; i < PGS_EPOCH_PICTURES_MAX; ++i) {
    if (h->retired[i] != nullptr) continue;
    h->retired[i] = o->pixels;
    h->retired_bytes[i] = o->capacity;  // still counted in pixels_held
    o->pixels = nullptr;
    o->capacity = 0;
    o->lent_call = 0;
    return;
  }
}

// Frees the buffers of slots that hold no object, to make room.
void ReleaseUnused(PgsEpochDecoder *h) {
  for (EpochObject &o : h->objects) {
    if (o.used || o.pixels == nullptr || o.lent_call == h->call_serial) continue;
    h->pixels_held -= o.capacity;
    free(o.pixels);
    o.pixels = nullptr;
    o.capacity = 0;
  }
}

// The slot for object @p id: its own, else a free one (one whose buffer is
// already large enough when there is such), else null.
EpochObject *SlotFor(PgsEpochDecoder *h, uint32_t id, uint32_t need) {
  EpochObject *own = PgsEpochFindObject(h, id);
  if (own != nullptr) return own;
  EpochObject *any = nullptr;
  for (EpochObject &o : h->objects) {
    if (o.used) continue;
    if (o.capacity >= need) return &o;
    if (any == nullptr || o.capacity > any->capacity) any = &o;
  }
  return any;
}

// Gives @p o a buffer of at least @p need bytes within the handle's pixel
// budget; false (logged) when that is not possible.
bool EnsurePixels(PgsEpochDecoder *h, EpochObject *o, uint32_t need) {
  if (o->capacity >= need) return true;
  const uint32_t others = h->pixels_held - o->capacity;
  if (need > PGS_EPOCH_PIXELS_MAX - others) {
    ReleaseUnused(h);
    if (need > PGS_EPOCH_PIXELS_MAX - (h->pixels_held - o->capacity)) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
                 "object %u refused: %u more pixel bytes would pass the handle's %u\n", o->id, need,
                 static_cast<uint32_t>(PGS_EPOCH_PIXELS_MAX));
      return false;
    }
  }
  h->pixels_held -= o->capacity;
  free(o->pixels);
  o->capacity = 0;
  o->pixels = static_cast<uint8_t *>(PlayerMallocZ(need));
  if (o->pixels == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject", "cannot allocate %u bytes for object %u\n",
               need, o->id);
    return false;
  }
  o->capacity = need;
  h->pixels_held += need;
  return true;
}

bool EnsureCoded(PgsEpochDecoder *h, uint32_t need) {
  EpochGather &g = h->gather;
  if (g.capacity >= need) return true;
  free(g.data);
  g.capacity = 0;
  g.data = static_cast<uint8_t *>(PlayerMallocZ(need));
  if (g.data == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
               "cannot allocate %u bytes for the data of object %u\n", need, g.id);
    return false;
  }
  g.capacity = need;
  return true;
}

// Decodes @p len coded bytes of the object being gathered into its slot.
void DecodeObject(PgsEpochDecoder *h, const uint8_t *data, uint32_t len) {
  EpochGather &g = h->gather;
  g.active = false;
  EpochObject *o = PgsEpochFindObject(h, g.id);
  if (o == nullptr) return;  // the epoch was dropped meanwhile
  const uint32_t need = g.width * g.height;
  RetireIfLent(h, o);
  if (!EnsurePixels(h, o, need)) {
    o->used = false;
    return;
  }
  const PgsRleResult r = PgsRleDecode(data, len, o->pixels, g.width, g.height, nullptr, nullptr);
  if ((r.status & PGS_RLE_LINE_OVERFLOW) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParseObject",
               "object %u: a line ends off its width %u, later lines shifted\n", g.id, g.width);
  }
  if (r.pixels < need) {
    // What no run reached is transparent, whatever the buffer held before.
    SUBDEC_MEMSET_S("PgsEpochParseObject", o->pixels + r.pixels, need - r.pixels, 0,
                    need - r.pixels);
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParseObject",
               "object %u: %u of %u pixels decoded, the rest left transparent\n", g.id, r.pixels,
               need);
  }
  o->width = g.width;
  o->height = g.height;
  o->version = g.version;
  o->decoded = true;
  o->decode_serial = ++h->decode_serial;
}

void DecodeGathered(PgsEpochDecoder *h) { DecodeObject(h, h->gather.data, h->gather.received); }

void DropGather(PgsEpochDecoder *h, const char *why) {
  EpochGather &g = h->gather;
  if (!g.active) return;
  SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject", "object %u dropped with %u of %u bytes: %s\n",
             g.id, g.received, g.expected, why);
  g.active = false;
  EpochObject *o = PgsEpochFindObject(h, g.id);
  if (o != nullptr) o->used = false;
}

// Appends @p n bytes; true when the object is complete (or its last
// segment came), and decodes it then.
void Append(PgsEpochDecoder *h, const uint8_t *bytes, uint32_t n, uint32_t sequence) {
  EpochGather &g = h->gather;
  const uint32_t room = g.expected - g.received;
  if (n > room) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParseObject",
               "object %u: %u bytes beyond its declared %u ignored\n", g.id, n - room, g.expected);
    n = room;
  }
  if (n != 0) SUBDEC_MEMCPY_S("PgsEpochParseObject", g.data + g.received, room, bytes, n);
  g.received += n;
  if (g.received == g.expected) {
    DecodeGathered(h);
  } else if ((sequence & kLastInSequence) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParseObject",
               "object %u: last segment after %u of %u declared bytes\n", g.id, g.received,
               g.expected);
    DecodeGathered(h);
  }
}

void FirstSegment(PgsEpochDecoder *h, const uint8_t *p, uint32_t len, uint32_t id, uint32_t version,
                  uint32_t sequence) {
  DropGather(h, "a new object began");
  if (len < kFirstHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
               "first segment of object %u has %u bytes, needs %u: ignored\n", id, len,
               kFirstHeaderLen);
    return;
  }
  Cursor c = MakeCursor(p, len);
  CursorSkip(&c, kObjectHeaderLen);
  const uint32_t declared = CursorReadBe24(&c);
  const uint32_t w = CursorReadBe16(&c);
  const uint32_t hgt = CursorReadBe16(&c);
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
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
               "object %u of %u x %u (video %u x %u, %u data bytes) refused: %s\n", id, w, hgt, vw,
               vh, declared, why);
    // A refused new version leaves no stale picture behind.
    EpochObject *old = PgsEpochFindObject(h, id);
    if (old != nullptr) old->used = false;
    return;
  }
  EpochObject *o = SlotFor(h, id, w * hgt);
  if (o == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
               "object %u refused: an epoch holds at most %u objects\n", id,
               static_cast<uint32_t>(PGS_EPOCH_OBJECTS_MAX));
    return;
  }
  o->used = true;
  o->decoded = false;
  o->id = id;
  EpochGather &g = h->gather;
  g.id = id;
  g.version = version;
  g.width = w;
  g.height = hgt;
  g.expected = declared - kSizeFieldsLen;
  g.received = 0;
  const uint32_t here = len - kFirstHeaderLen;
  if (here >= g.expected) {
    // Whole in this segment, as most objects are: decoded from the payload.
    if (here > g.expected) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, "PgsEpochParseObject",
                 "object %u: %u bytes beyond its declared %u ignored\n", id, here - g.expected,
                 g.expected);
    }
    g.received = g.expected;
    DecodeObject(h, p + kFirstHeaderLen, g.expected);
    return;
  }
  if (!EnsureCoded(h, g.expected)) {
    o->used = false;
    return;
  }
  g.active = true;
  Append(h, p + kFirstHeaderLen, len - kFirstHeaderLen, sequence);
}

}  // namespace

EpochObject *PgsEpochFindObject(PgsEpochDecoder *h, uint32_t id) {
  for (EpochObject &o : h->objects) {
    if (o.used && o.id == id) return &o;
  }
  return nullptr;
}

void PgsEpochParseObject(PgsEpochDecoder *h, const uint8_t *p, uint32_t len) {
  if (len <= kObjectHeaderLen) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject", "object segment of %u bytes: ignored\n",
               len);
    return;
  }
  Cursor c = MakeCursor(p, len);
  const uint32_t id = CursorReadBe16(&c);
  const uint32_t version = CursorReadByte(&c);
  const uint32_t sequence = CursorReadByte(&c);
  if ((sequence & kFirstInSequence) != 0) {
    FirstSegment(h, p, len, id, version, sequence);
    return;
  }
  EpochGather &g = h->gather;
  if (!g.active || g.id != id) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "PgsEpochParseObject",
               "continuation of object %u, which is not being gathered: ignored\n", id);
    return;
  }
  Append(h, p + kObjectHeaderLen, len - kObjectHeaderLen, sequence);
}

void PgsEpochForget(PgsEpochDecoder *h) {
  for (EpochObject &o : h->objects) {
    o.used = false;
    o.decoded = false;
  }
  for (EpochWindow &w : h->windows) w.used = false;
  for (EpochPalette &p : h->palettes) p.defined = false;
  h->gather.active = false;
}

void PgsEpochNewCall(PgsEpochDecoder *h) {
  ++h->call_serial;
  if (h->call_serial == 0) h->call_serial = 1;  // 0 marks a buffer lent by no call
  for (uint32_t i = 0; i < PGS_EPOCH_PICTURES_MAX; ++i) {
    if (h->retired[i] == nullptr) continue;
    free(h->retired[i]);
    h->pixels_held -= h->retired_bytes[i];
    h->retired[i] = nullptr;
    h->retired_bytes[i] = 0;
  }
}

void PgsEpochRelease(PgsEpochDecoder *h) {
  PgsEpochNewCall(h);
  for (EpochObject &o : h->objects) {
    free(o.pixels);
    o.pixels = nullptr;
    o.capacity = 0;
  }
  h->pixels_held = 0;
  free(h->gather.data);
  h->gather.data = nullptr;
  h->gather.capacity = 0;
}

}  // namespace pgs
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
