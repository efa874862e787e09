// Objects of the page handle. A call notes its object segments and draws
// them when its segments end: each object once per region depth however many
// regions list it, straight into the region when it has one place, else into
// a scratch picture copied to each place. Only the last segment of an id in a
// call is drawn, and only into regions not cleared after it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/byte_reader.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kObject = "DvbsubtPageObject";

// The pixel data of an object segment.
struct ObjectFields {
  uint16_t u16Id;
  bool bNonModifying;
  const uint8_t *pu8Top;
  uint32_t u32Top;
  const uint8_t *pu8Bottom;
  uint32_t u32Bottom;
  bool bCut;  // the field lengths passed the segment: cut to what it holds
};

// Reads an object segment; false when it has nothing to draw. @p log: say why.
bool ReadObject(ByteReader rd, bool log, ObjectFields *f) {
  const uint32_t len = ReaderLeft(rd);
  f->u16Id = static_cast<uint16_t>(ReadBe16(&rd));
  const uint32_t flags = ReadU8(&rd);
  if (!ReaderOk(rd)) {
    if (log) SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object segment of %u bytes skipped", len);
    return false;
  }
  const uint32_t method = (flags >> 2) & 3u;
  f->bNonModifying = (flags & 0x02u) != 0;
  if (method != 0) {
    // Character codes need a font the library does not have.
    if (log) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kObject, "object %u: coding method %u not drawn",
                 static_cast<unsigned int>(f->u16Id), method);
    }
    return false;
  }
  uint32_t top = ReadBe16(&rd);
  uint32_t bottom = ReadBe16(&rd);
  if (!ReaderOk(rd)) {
    if (log) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: segment of %u bytes has no field lengths",
                 static_cast<unsigned int>(f->u16Id), len);
    }
    return false;
  }
  const uint32_t room = ReaderLeft(rd);
  f->bCut = top > room || bottom > room - top;
  if (f->bCut) {
    if (log) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: field lengths %u + %u pass the segment's %u",
                 static_cast<unsigned int>(f->u16Id), top, bottom, room);
    }
    if (top > room) top = room;
    if (bottom > room - top) bottom = room - top;
  }
  f->pu8Top = ReadSpan(&rd, top);
  f->u32Top = top;
  f->pu8Bottom = ReadSpan(&rd, bottom);
  f->u32Bottom = bottom;
  if (bottom == 0) {  // the bottom field repeats the top field
    f->pu8Bottom = f->pu8Top;
    f->u32Bottom = top;
  }
  return true;
}

const char *FieldName(uint32_t field) { return field == 0 ? "top" : "bottom"; }

// How the two fields of one decode ended: per field, SUBT_STOP_* (0: at
// their end) and, for a stop, the picture line it happened on.
struct FieldEnds {
  uint8_t au8Stop[2];
  uint32_t au32Line[2];
};

// A field cut by damage in its data: which object, which field, where, why.
// (A line past the region is said per region, by the caller.)
void LogDataStop(const ObjectFields &f, uint32_t field, const SubtPixelCtx &px, uint32_t len) {
  if (px.u8Stop == SUBT_STOP_DATA_TYPE) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kObject,
               "object %u: %s field stopped at byte %u of %u: unknown data type 0x%02x",
               static_cast<unsigned int>(f.u16Id), FieldName(field), px.u32StopAt, len,
               static_cast<unsigned int>(px.u8StopByte));
  } else {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kObject,
               "object %u: %s field stopped at byte %u of %u: its data runs past the field",
               static_cast<unsigned int>(f.u16Id), FieldName(field), px.u32StopAt, len);
  }
}

void LogRegionStop(uint16_t id, uint32_t field, uint32_t line, uint8_t region) {
  SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: %s field stopped on line %u: past region %u",
             static_cast<unsigned int>(id), FieldName(field), line,
             static_cast<unsigned int>(region));
}

// Decodes both fields into a picture of w x ht at x, y; returns the pixels
// dropped outside it. Lines walked are noted in h->au16LineEnd; *lines: how
// many entries from y the caller must clear; *ends: how each field ended
// (damage in the data logged here).
uint32_t DecodeFields(DvbsubtPageHandle *h, const ObjectFields &f, uint8_t depth, uint8_t *pixels,
                      uint16_t w, uint16_t ht, uint16_t x, uint16_t y, uint8_t mode,
                      uint32_t *lines, FieldEnds *ends) {
  uint32_t dropped = 0;
  *lines = 0;
  for (uint32_t field = 0; field < 2; ++field) {
    SubtPixelCtx px = {};
    px.u8Depth = depth;
    px.u16RegionWidth = w;
    px.u16RegionHeight = ht;
    px.pu8RegionBuf = pixels;
    px.u16StartLine = static_cast<uint16_t>(y + field);
    px.u16StartX = x;
    px.u8Mode = mode;
    px.pu16LineEnd = h->au16LineEnd;
    const uintptr_t at = static_cast<uintptr_t>(w) * px.u16StartLine + x;
    px.pu8Write = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(pixels) + at);
    const uint32_t len = field == 0 ? f.u32Top : f.u32Bottom;
    SubtParsePixelBlockDecode(field == 0 ? f.pu8Top : f.pu8Bottom, &px, len);
    MeterBytes(&h->stMeter, len);
    dropped += px.u32Dropped;
    ends->au8Stop[field] = px.u8Stop;
    ends->au32Line[field] = px.u16StartLine + (px.u32Lines != 0 ? px.u32Lines - 1 : 0u);
    if (px.u8Stop != 0 && px.u8Stop != SUBT_STOP_REGION) LogDataStop(f, field, px, len);
    const uint32_t walked = field + px.u32Lines;
    if (walked > *lines) *lines = walked;
  }
  return dropped;
}

// Clears the line ends of lines y .. y + n - 1 (within ht) and returns the
// pixels they say were written from x on.
uint64_t TakeLineEnds(DvbsubtPageHandle *h, uint32_t y, uint32_t n, uint32_t ht, uint32_t x) {
  uint64_t written = 0;
  const uint32_t last = y + n < ht ? y + n : ht;
  for (uint32_t i = y; i < last; ++i) {
    if (h->au16LineEnd[i] > x) written += h->au16LineEnd[i] - x;
    h->au16LineEnd[i] = 0;
  }
  return written;
}

uint8_t ModeFor(const ObjectFields &f) {
  return static_cast<uint8_t>(SUBT_PIXEL_KEEP_PAGE |
                              (f.bNonModifying ? SUBT_PIXEL_NON_MODIFYING : 0));
}

// The region's pending fill written where the decode just made at (x, y)
// did not: a modifying object writes each line from x to its noted end, so
// only the pixels before x and past the end, and lines it left, are filled.
// Runs between a line's end and the next line's x are one write.
void FillAround(DvbsubtPageHandle *h, PageRegion *r, uint32_t x, uint32_t y, uint32_t lines) {
  const uint32_t w = r->u16Width;
  const uint32_t ht = r->u16Height;
  const uint32_t last = y + lines < ht ? y + lines : ht;
  uint8_t *const px = r->pu8Pixels;
  size_t from = 0;  // the first pixel not yet filled nor written
  uint64_t filled = 0;
  for (uint32_t i = y; i < last; ++i) {
    const uint32_t end = h->au16LineEnd[i];
    if (end <= x) continue;  // nothing written on it: filled with the rest
    const size_t start = static_cast<size_t>(i) * w + x;
    memset(px + from, r->u8FillCode, start - from);
    filled += start - from;
    from = static_cast<size_t>(i) * w + end;
  }
  const size_t bytes = static_cast<size_t>(w) * ht;
  memset(px + from, r->u8FillCode, bytes - from);
  filled += bytes - from;
  MeterPixels(&h->stMeter, filled);
  r->bFillPending = false;
}

// One place: decoded straight into the region. A pending fill is written
// after the decode, around what a modifying object wrote (holes of a
// non-modifying one show the fill, so it goes first there).
void DrawDirect(DvbsubtPageHandle *h, const ObjectFields &f, PageRegion *r,
                const PageObjectRef &o) {
  if (!r->bUsed) return;
  const bool around = r->bFillPending && !f.bNonModifying;
  if (around ? !PageAttachRegion(h, r) : !PageReadyRegion(h, r)) return;
  uint32_t lines = 0;
  FieldEnds ends;
  DecodeFields(h, f, r->u8Depth, r->pu8Pixels, r->u16Width, r->u16Height, o.u16X, o.u16Y,
               ModeFor(f), &lines, &ends);
  if (r->bFillPending) FillAround(h, r, o.u16X, o.u16Y, lines);
  MeterPixels(&h->stMeter, TakeLineEnds(h, o.u16Y, lines, r->u16Height, o.u16X));
  r->bDirty = true;
  r->bDrawn = true;
  r->bDamaged = r->bDamaged || f.bCut;
  for (uint32_t field = 0; field < 2; ++field) {
    if (ends.au8Stop[field] == 0) continue;
    r->bDamaged = true;
    if (ends.au8Stop[field] == SUBT_STOP_REGION) {
      LogRegionStop(f.u16Id, field, ends.au32Line[field], r->u8Id);
    }
  }
}

PageRegion &RegionOf(DvbsubtPageHandle *h, uint64_t place) {
  return h->astRegion[(place >> 6) & 63u];
}
const PageObjectRef &RefOf(DvbsubtPageHandle *h, uint64_t place) {
  return RegionOf(h, place).astObject[place & 63u];
}

// Several places of one depth: decoded once into the scratch picture, as
// large as the largest part any place shows, and copied to each.
void DrawShared(DvbsubtPageHandle *h, const ObjectFields &f, const uint64_t *place, uint32_t n) {
  if (h->u64CopyBudget == 0) return;  // said once, when it ran out
  uint32_t w = 1, ht = 1;
  for (uint32_t i = 0; i < n; ++i) {
    const PageRegion &r = RegionOf(h, place[i]);
    const PageObjectRef &o = RefOf(h, place[i]);
    const uint32_t vw = o.u16X < r.u16Width ? r.u16Width - o.u16X : 0u;
    const uint32_t vh = o.u16Y < r.u16Height ? r.u16Height - o.u16Y : 0u;
    if (vw > w) w = vw;
    if (vh > ht) ht = vh;
  }
  const uint32_t bytes = w * ht;  // within the display: every region is
  if (h->u32ScratchBytes < bytes) {
    free(h->pu8Scratch);  // released before the larger one is taken
    h->u32ScratchBytes = 0;
    h->pu8Scratch = static_cast<uint8_t *>(PlayerMallocZ(bytes));
    if (h->pu8Scratch == nullptr) {
      // Drawing place by place instead would cost the object's bytes per place.
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kObject, "object %u: no memory for %u bytes: not drawn",
                 static_cast<unsigned int>(f.u16Id), bytes);
      return;
    }
    h->u32ScratchBytes = bytes;
  }
  const uint8_t depth = RegionOf(h, place[0]).u8Depth;
  uint32_t lines = 0;
  FieldEnds ends;
  // Holes of a non-modifying object stay value 1 here and are skipped below.
  const uint64_t dropped =
      DecodeFields(h, f, depth, h->pu8Scratch, static_cast<uint16_t>(w), static_cast<uint16_t>(ht),
                   0, 0, SUBT_PIXEL_KEEP_PAGE, &lines, &ends);
  const bool broken = f.bCut || (ends.au8Stop[0] != 0 && ends.au8Stop[0] != SUBT_STOP_REGION) ||
                      (ends.au8Stop[1] != 0 && ends.au8Stop[1] != SUBT_STOP_REGION);
  if (lines > ht) lines = ht;
  uint64_t total = dropped;
  for (uint32_t y = 0; y < lines; ++y) total += h->au16LineEnd[y];
  MeterPixels(&h->stMeter, total - dropped);

  for (uint32_t i = 0; i < n; ++i) {
    PageRegion &r = RegionOf(h, place[i]);
    const PageObjectRef &o = RefOf(h, place[i]);
    if (!r.bUsed || !PageReadyRegion(h, &r)) continue;
    const uint32_t vw = o.u16X < r.u16Width ? r.u16Width - o.u16X : 0u;
    const uint32_t vh = o.u16Y < r.u16Height ? r.u16Height - o.u16Y : 0u;
    // Where this place's own decode would have ended each field: the
    // first line of it past the place's right edge or last line, or where
    // the shared decode stopped. Nothing of the field below that is copied.
    uint32_t stopAt[2] = {UINT32_MAX, UINT32_MAX};
    for (uint32_t field = 0; field < 2; ++field) {
      if (ends.au8Stop[field] != 0) stopAt[field] = ends.au32Line[field];
    }
    for (uint32_t y = 0; y < lines; ++y) {
      const uint32_t end = h->au16LineEnd[y];
      if (y < stopAt[y & 1u] && (end > vw || (y >= vh && end != 0))) stopAt[y & 1u] = y;
    }
    bool damaged = broken;
    for (uint32_t field = 0; field < 2; ++field) {
      if (stopAt[field] == UINT32_MAX ||
          (ends.au8Stop[field] != 0 && ends.au8Stop[field] != SUBT_STOP_REGION &&
           stopAt[field] == ends.au32Line[field])) {
        continue;  // ran to its end, or stopped by damage in the data (said above)
      }
      damaged = true;
      LogRegionStop(f.u16Id, field, o.u16Y + stopAt[field], r.u8Id);
    }
    for (uint32_t y = 0; y < vh && y < lines; ++y) {
      if (y > stopAt[y & 1u]) continue;
      const uint32_t end = h->au16LineEnd[y];
      const uint32_t len = end < vw ? end : vw;
      if (len == 0) continue;
      if (h->u64CopyBudget < len) {
        SUBDEC_LOG(SUBDEC_LOG_ERROR, kObject,
                   "object %u: the call's copy budget is spent: not drawn into region %u",
                   static_cast<unsigned int>(f.u16Id), static_cast<unsigned int>(r.u8Id));
        h->u64CopyBudget = 0;
        break;
      }
      h->u64CopyBudget -= len;
      const uint8_t *src = h->pu8Scratch + static_cast<size_t>(y) * w;
      uint8_t *dst = r.pu8Pixels + (static_cast<size_t>(o.u16Y) + y) * r.u16Width + o.u16X;
      if (f.bNonModifying) {
        for (uint32_t x = 0; x < len; ++x) {
          if (src[x] != 1) dst[x] = src[x];
        }
      } else {
        memcpy(dst, src, len);
      }
      MeterPixels(&h->stMeter, len);
    }
    r.bDirty = true;
    r.bDrawn = true;
    r.bDamaged = r.bDamaged || damaged;
    if (h->u64CopyBudget == 0) break;
  }
  TakeLineEnds(h, 0, lines, ht, 0);
}

// Heap sort in place: no allocation, n log n whatever the order.
void SortKeys(uint64_t *key, uint32_t n) {
  auto sift = [key](uint32_t at, uint32_t end) {
    for (;;) {
      uint32_t child = 2 * at + 1;
      if (child >= end) return;
      if (child + 1 < end && key[child + 1] > key[child]) ++child;
      if (key[at] >= key[child]) return;
      const uint64_t t = key[at];
      key[at] = key[child];
      key[child] = t;
      at = child;
    }
  };
  for (uint32_t i = n / 2; i-- > 0;) sift(i, n);
  for (uint32_t end = n; end > 1; --end) {
    const uint64_t t = key[0];
    key[0] = key[end - 1];
    key[end - 1] = t;
    sift(0, end - 1);
  }
}

// A noted segment: object id, payload offset of its data, its length.
uint64_t SegKey(uint16_t id, uint32_t at, uint32_t len) {
  return (static_cast<uint64_t>(id) << 48) | (static_cast<uint64_t>(at) << 16) | len;
}
uint16_t SegId(uint64_t key) { return static_cast<uint16_t>(key >> 48); }
uint32_t SegAt(uint64_t key) { return static_cast<uint32_t>(key >> 16); }
uint32_t SegLen(uint64_t key) { return static_cast<uint32_t>(key & 0xFFFFu); }

// The last segment of object id in the sorted list, or 0.
uint64_t LastSeg(const DvbsubtPageHandle &h, uint16_t id) {
  uint32_t lo = 0, hi = h.u32SegNum;  // first entry with a larger id
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (SegId(h.au64Seg[mid]) <= id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 && SegId(h.au64Seg[lo - 1]) == id ? h.au64Seg[lo - 1] : 0u;
}

uint32_t DepthIndex(uint8_t depth) { return depth == 2 ? 0u : (depth == 4 ? 1u : 2u); }

}  // namespace

void PageNoteObject(DvbsubtPageHandle *h, ByteReader seg, uint32_t at) {
  const uint32_t len = ReaderLeft(seg);
  ObjectFields f;
  if (!ReadObject(seg, true, &f)) return;
  if (h->u32SegNum == PAGE_OBJECT_SEG_MAX) PageDrawObjects(h);
  h->au64Seg[h->u32SegNum++] = SegKey(f.u16Id, at, len);
}

void PageDrawObjects(DvbsubtPageHandle *h) {
  if (h->u32SegNum == 0) {
    // Clearing offsets are of this payload only, also when it drew nothing.
    for (PageRegion &r : RegionSlots(h)) r.u32FillAt = 0;
    return;
  }
  SortKeys(h->au64Seg, h->u32SegNum);
  // Each place a region lists: (segment offset, depth, region slot, entry),
  // sorted, so objects are drawn in the payload's order and the places of
  // one object and depth lie together.
  uint32_t n = 0;
  for (uint32_t i = 0; i < h->u8RegionSlots; ++i) {
    const PageRegion &r = h->astRegion[i];
    if (!r.bUsed) continue;
    for (uint32_t j = 0; j < r.u32ObjNum; ++j) {
      if (r.astObject[j].u8Type != 0) continue;
      const uint64_t s = LastSeg(*h, r.astObject[j].u16Id);
      if (s == 0 || SegAt(s) + 1u <= r.u32FillAt) continue;  // cleared after it
      h->au64Place[n++] = (static_cast<uint64_t>(SegAt(s)) << 16) |
                          (static_cast<uint64_t>(DepthIndex(r.u8Depth)) << 12) | (i << 6) | j;
    }
  }
  SortKeys(h->au64Place, n);
  for (uint32_t i = 0; i < n;) {
    uint32_t k = i + 1;
    while (k < n && (h->au64Place[k] >> 12) == (h->au64Place[i] >> 12)) ++k;
    const uint32_t at = static_cast<uint32_t>(h->au64Place[i] >> 16);
    const uint64_t s = LastSeg(*h, RefOf(h, h->au64Place[i]).u16Id);
    ObjectFields f;
    ByteReader payload = MakeReader(h->pu8Payload, h->u32PayloadLen);
    ReaderSkip(&payload, at);
    if (s != 0 && ReadObject(ReadSub(&payload, SegLen(s)), false, &f)) {
      if (k - i == 1) {
        DrawDirect(h, f, &RegionOf(h, h->au64Place[i]), RefOf(h, h->au64Place[i]));
      } else {
        DrawShared(h, f, &h->au64Place[i], k - i);
      }
      // The page is complete once every place has had its object's data.
      for (uint32_t p = i; p < k; ++p) {
        PageRegion &r = RegionOf(h, h->au64Place[p]);
        if (r.bUsed) r.astObject[h->au64Place[p] & 63u].bDrawn = true;
      }
    }
    i = k;
  }
  h->u32SegNum = 0;
  for (PageRegion &r : RegionSlots(h)) r.u32FillAt = 0;
}

const WorkMeter &PageMeter(const DvbsubtPageHandle &h) { return h.stMeter; }

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
