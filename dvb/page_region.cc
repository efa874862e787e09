// Regions and objects of the page handle. A region keeps its pixels across
// payloads; a new version fills it only when its fill flag says so, and an
// object is drawn into every region that lists it, when its segment arrives.
#include <stdlib.h>
#include <string.h>

#include "dvb/core_format.h"
#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kRegion = "DvbsubtPageRegion";
// (Object segments are logged under "DvbsubtPageObject", in page_draw.cc.)

// Reads the region's object list. @p kept: the region's pixels stay (no
// fill, no new size), so an entry that names the same object at the same
// place as before keeps its drawn mark.
void ReadObjectList(PageRegion *r, ByteReader *seg, bool kept) {
  PageObjectRef before[PAGE_OBJECT_MAX];
  const uint32_t had = kept ? r->u32ObjNum : 0u;
  memcpy(before, r->astObject, had * sizeof before[0]);
  r->u32ObjNum = 0;
  while (ReaderLeft(*seg) >= 6) {
    if (ReaderLeft(*seg) < core::ObjectRefBytes(core::PeekObjectRefType(seg))) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: object entry cut off",
                 static_cast<unsigned int>(r->u8Id));
      break;
    }
    if (r->u32ObjNum == PAGE_OBJECT_MAX) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: objects past %u dropped",
                 static_cast<unsigned int>(r->u8Id), PAGE_OBJECT_MAX);
      break;
    }
    const core::ObjectRefFields f = core::ReadObjectRef(seg);
    PageObjectRef &o = r->astObject[r->u32ObjNum++];
    o.u16Id = f.u16Id;
    o.u8Type = f.u8Type;
    o.u16X = f.u16X;
    o.u16Y = f.u16Y;
    o.bDrawn = false;
    for (uint32_t i = 0; i < had && !o.bDrawn; ++i) {
      const PageObjectRef &b = before[i];
      o.bDrawn = b.bDrawn && b.u16Id == o.u16Id && b.u8Type == o.u8Type && b.u16X == o.u16X &&
                 b.u16Y == o.u16Y;
    }
  }
}

void Release(DvbsubtPageHandle *h, PageRegion *r) {
  free(r->pu8Pixels);
  r->pu8Pixels = nullptr;
  h->u32PixelBytes -= r->u32Bytes;
  r->u32Bytes = 0;
}

uint32_t Area(const PageRegion &r) { return static_cast<uint32_t>(r.u16Width) * r.u16Height; }

uint32_t Cap(const DvbsubtPageHandle &h) {
  return static_cast<uint32_t>(h.u16DisplayW) * h.u16DisplayH;
}

// What the buffers held may reach: regions in use stay within the display,
// kept buffers within the last display defined.
uint32_t HeldCap(const DvbsubtPageHandle &h) {
  return Cap(h) > h.u32KeepBytes ? Cap(h) : h.u32KeepBytes;
}

// Region pixels the regions in use ask for, r left out.
uint32_t AskedBytes(const DvbsubtPageHandle &h, const PageRegion *r) {
  uint32_t n = 0;
  for (const PageRegion &s : RegionSlots(h)) {
    if (s.bUsed && &s != r) n += Area(s);
  }
  return n;
}

// Gives the region its new size w x ht, if the regions' pixels stay within
// the display's area; its buffer follows when it is drawn or shown
// (PageReadyRegion), so a region resized many times in one payload costs no
// allocation per time. False when refused: the region is then as it was.
bool ResizeRegion(DvbsubtPageHandle *h, PageRegion *r, uint16_t w, uint16_t ht) {
  const uint32_t cap = Cap(*h);
  const uint32_t bytes = static_cast<uint32_t>(w) * ht;
  if (AskedBytes(*h, r) + bytes > cap) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion,
               "region %u of %ux%u refused: region pixels would pass the display's %u bytes",
               static_cast<unsigned int>(r->u8Id), static_cast<unsigned int>(w),
               static_cast<unsigned int>(ht), cap);
    return false;
  }
  r->u16Width = w;
  r->u16Height = ht;
  return true;
}

// Makes room for @p bytes more within the cap: free slots' buffers go
// first, then buffers of regions whose size changed (they get new ones).
void MakeRoom(DvbsubtPageHandle *h, uint32_t bytes) {
  const uint32_t cap = HeldCap(*h);
  for (PageRegion &s : RegionSlots(h)) {
    if (h->u32PixelBytes + bytes <= cap) return;
    if (!s.bUsed) Release(h, &s);
  }
  for (PageRegion &s : RegionSlots(h)) {
    if (h->u32PixelBytes + bytes <= cap) return;
    if (s.u32Bytes != Area(s)) Release(h, &s);
  }
}

// The region's buffer at its size: its own, a free slot's of that size, or a
// new one taken after the old one went (the handle never holds both).
bool AttachBuffer(DvbsubtPageHandle *h, PageRegion *r) {
  const uint32_t bytes = Area(*r);
  if (r->pu8Pixels != nullptr && r->u32Bytes == bytes) return true;
  for (PageRegion &s : RegionSlots(h)) {
    if (s.bUsed || &s == r || s.pu8Pixels == nullptr || s.u32Bytes != bytes) continue;
    uint8_t *const px = s.pu8Pixels;
    s.pu8Pixels = r->pu8Pixels;
    s.u32Bytes = r->u32Bytes;
    r->pu8Pixels = px;
    r->u32Bytes = bytes;
    return true;
  }
  Release(h, r);
  MakeRoom(h, bytes);
  r->pu8Pixels = static_cast<uint8_t *>(PlayerMallocZ(bytes));
  if (r->pu8Pixels == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u: no memory for %u bytes",
               static_cast<unsigned int>(r->u8Id), bytes);
    return false;
  }
  r->u32Bytes = bytes;
  h->u32PixelBytes += bytes;
  if (r->u8FillCode == 0) r->bFillPending = false;  // it comes zeroed
  return true;
}

void Forget(PageRegion *r) {
  r->bUsed = false;
  r->bDrawn = false;
  r->bDamaged = false;
  r->bFillPending = false;
  r->u32ObjNum = 0;
  r->u16Width = r->u16Height = 0;
}

}  // namespace

PageRegion *PageFindRegion(DvbsubtPageHandle *h, uint8_t id) {
  for (PageRegion &r : RegionSlots(h)) {
    if (r.bUsed && r.u8Id == id) return &r;
  }
  return nullptr;
}

void PageDropRegions(DvbsubtPageHandle *h) {
  for (PageRegion &r : RegionSlots(h)) Forget(&r);
}

void PageFreeRegions(DvbsubtPageHandle *h) {
  for (PageRegion &r : RegionSlots(h)) {
    Forget(&r);
    Release(h, &r);
  }
}

void PageFitDisplay(DvbsubtPageHandle *h) {
  const uint32_t cap = Cap(*h);
  for (PageRegion &r : RegionSlots(h)) {
    if (r.bUsed && (r.u16Width > h->u16DisplayW || r.u16Height > h->u16DisplayH)) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u of %ux%u dropped: display is %ux%u",
                 static_cast<unsigned int>(r.u8Id), static_cast<unsigned int>(r.u16Width),
                 static_cast<unsigned int>(r.u16Height), static_cast<unsigned int>(h->u16DisplayW),
                 static_cast<unsigned int>(h->u16DisplayH));
      Forget(&r);
    }
  }
  // Regions that each fit but together pass the smaller display: the last go.
  for (uint32_t i = h->u8RegionSlots; i-- > 0 && AskedBytes(*h, nullptr) > cap;) {
    PageRegion &r = h->astRegion[i];
    if (!r.bUsed) continue;
    SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion,
               "region %u dropped: region pixels pass the display's %u bytes",
               static_cast<unsigned int>(r.u8Id), cap);
    Forget(&r);
  }
  MakeRoom(h, 0);
  if (h->u32ScratchBytes > HeldCap(*h)) {
    free(h->pu8Scratch);
    h->pu8Scratch = nullptr;
    h->u32ScratchBytes = 0;
  }
}

bool PageAttachRegion(DvbsubtPageHandle *h, PageRegion *r) {
  if (AttachBuffer(h, r)) return true;
  Forget(r);
  return false;
}

bool PageReadyRegion(DvbsubtPageHandle *h, PageRegion *r) {
  if (!PageAttachRegion(h, r)) return false;
  if (r->bFillPending) {
    const uint32_t bytes = Area(*r);
    memset(r->pu8Pixels, r->u8FillCode, bytes);
    MeterPixels(&h->stMeter, bytes);
    r->bFillPending = false;
  }
  return true;
}

void PageParseRegion(DvbsubtPageHandle *h, ByteReader seg, uint32_t at) {
  if (ReaderLeft(seg) < core::kRegionHeaderBytes) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region segment of %u bytes skipped", ReaderLeft(seg));
    return;
  }
  const core::RegionHeader g = core::ReadRegionHeader(&seg);
  const uint8_t id = g.u8Id;
  const uint8_t version = g.u8Version;
  const bool fill = g.bFill;
  const uint32_t w = g.u16Width;
  const uint32_t ht = g.u16Height;
  const uint32_t depthCode = g.u8DepthCode;
  if (depthCode < 1 || depthCode > 3) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: depth code %u refused",
               static_cast<unsigned int>(id), depthCode);
    return;
  }
  if (w == 0 || ht == 0 || w > h->u16DisplayW || ht > h->u16DisplayH) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u of %ux%u refused: display is %ux%u",
               static_cast<unsigned int>(id), w, ht, static_cast<unsigned int>(h->u16DisplayW),
               static_cast<unsigned int>(h->u16DisplayH));
    return;
  }
  const uint8_t depth = static_cast<uint8_t>(1u << depthCode);
  const uint8_t code = depth == 8 ? g.u8Code8 : (depth == 4 ? g.u8Code4 : g.u8Code2);

  PageRegion *r = PageFindRegion(h, id);
  bool fresh = false;
  if (r == nullptr) {
    // A free slot, one whose kept buffer has the size wanted when there is
    // one: among the slots ever used and the first one never used.
    const uint32_t bytes = w * ht;
    const uint32_t slots =
        h->u8RegionSlots < PAGE_REGION_MAX ? h->u8RegionSlots + 1 : PAGE_REGION_MAX;
    for (uint32_t i = 0; i < slots; ++i) {
      PageRegion &s = h->astRegion[i];
      if (s.bUsed) continue;
      if (r == nullptr || (s.u32Bytes == bytes && r->u32Bytes != bytes)) r = &s;
    }
    if (r == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u refused: %u regions held already",
                 static_cast<unsigned int>(id), PAGE_REGION_MAX);
      return;
    }
    const uint32_t slot = static_cast<uint32_t>(r - h->astRegion);
    if (slot >= h->u8RegionSlots) h->u8RegionSlots = static_cast<uint8_t>(slot + 1);
    r->u8Id = id;
    fresh = true;
  } else if (r->u8Version == version) {
    return;  // the same version again: nothing changed
  }

  bool cleared = fill;
  if (fresh || r->u16Width != w || r->u16Height != ht || r->u8Depth != depth) {
    cleared = true;
    if (!fresh) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion,
                 "region %u redefined from %ux%u depth %u to %ux%u depth %u",
                 static_cast<unsigned int>(id), static_cast<unsigned int>(r->u16Width),
                 static_cast<unsigned int>(r->u16Height), static_cast<unsigned int>(r->u8Depth), w,
                 ht, static_cast<unsigned int>(depth));
    }
    if (!ResizeRegion(h, r, static_cast<uint16_t>(w), static_cast<uint16_t>(ht))) return;
    r->bUsed = true;
    r->bDrawn = false;
    r->bDamaged = false;
    r->u8Depth = depth;
    // A new region starts at 0; written when it is drawn or shown, not now.
    r->bFillPending = true;
    r->u8FillCode = 0;
    r->u32FillAt = at + 1;
  }
  r->u8Version = version;
  r->u8ClutId = g.u8ClutId;
  if (fill) {
    // Written once, when the region is drawn into or shown: a later fill or
    // redefinition in the same payload makes this one unseen.
    r->bFillPending = true;
    r->u8FillCode = code;
    r->u32FillAt = at + 1;
    r->bDrawn = true;
    r->bDamaged = false;
  }
  r->bDirty = true;
  ReadObjectList(r, &seg, !cleared);
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
