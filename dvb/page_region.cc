// Regions and objects of the page handle. A region keeps its pixels across
// payloads; a new version fills it only when its fill flag says so, and an
// object is drawn into every region that lists it, when its segment arrives.
#include <stdlib.h>
#include <string.h>

#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kRegion = "DvbsubtPageRegion";
constexpr const char *kObject = "DvbsubtPageObject";

// Reads two bytes, high one first, with no length check of its own, so callers compare len first.
// Bytes 0x02 0xD0 give 720.
uint32_t Be16(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

// Rebuilds the list from scratch, starting after the ten fixed bytes of the region segment. A list
// that ends early keeps the entries read so far.
void ReadObjectList(PageRegion *r, const uint8_t *data, uint32_t len) {
  r->u32ObjNum = 0;
  uint32_t pos = 10;
  while (pos + 6 <= len) {
    const uint32_t type = data[pos + 2] >> 6;
    // Types 1 and 2 carry two more bytes, which are stepped over but not stored. Without the
    // longer step the next entry would be read from the wrong offset.
    const uint32_t size = (type == 1 || type == 2) ? 8u : 6u;
    if (pos + size > len) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: object entry cut off",
                 static_cast<unsigned int>(r->u8Id));
      break;
    }
    if (r->u32ObjNum == PAGE_OBJECT_MAX) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: objects past %u dropped",
                 static_cast<unsigned int>(r->u8Id), PAGE_OBJECT_MAX);
      break;
    }
    PageObjectRef &o = r->astObject[r->u32ObjNum++];
    o.u16Id = static_cast<uint16_t>(Be16(data + pos));
    o.u8Type = static_cast<uint8_t>(type);
    // The position is 12 bits wide, its top four sharing a byte with other fields: 0x01 0x2C gives
    // 256 + 44 = 300.
    o.u16X = static_cast<uint16_t>(((data[pos + 2] & 0x0Fu) << 8) | data[pos + 3]);
    o.u16Y = static_cast<uint16_t>(((data[pos + 4] & 0x0Fu) << 8) | data[pos + 5]);
    pos += size;
  }
}

// Gives the region a pixel buffer of its new size; false when refused (the
// region then stays as it was).
bool ResizeRegion(DvbsubtPageHandle *h, PageRegion *r, uint16_t w, uint16_t ht) {
  const uint32_t bytes = static_cast<uint32_t>(w) * ht;
  const uint32_t held =
      r->pu8Pixels != nullptr ? static_cast<uint32_t>(r->u16Width) * r->u16Height : 0;
  const uint32_t cap = static_cast<uint32_t>(h->u16DisplayW) * h->u16DisplayH;
  // The region's own old buffer is taken off before the new one is counted. On a 720x576 display
  // the cap is 414720: with 300000 held, 100000 of them by this region, a request for 200000 comes
  // to 400000 and passes.
  if (h->u32PixelBytes - held + bytes > cap) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion,
               "region %u of %ux%u refused: region pixels would pass the display's %u bytes",
               static_cast<unsigned int>(r->u8Id), static_cast<unsigned int>(w),
               static_cast<unsigned int>(ht), cap);
    return false;
  }
  // Allocated before the old buffer is freed, so a failure leaves the region with valid pixels and
  // matching sizes.
  auto *pixels = static_cast<uint8_t *>(PlayerMallocZ(bytes));
  if (pixels == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u: no memory for %u bytes",
               static_cast<unsigned int>(r->u8Id), bytes);
    return false;
  }
  free(r->pu8Pixels);
  r->pu8Pixels = pixels;
  h->u32PixelBytes = h->u32PixelBytes - held + bytes;
  r->u16Width = w;
  r->u16Height = ht;
  return true;
}

}  // namespace

PageRegion *PageFindRegion(DvbsubtPageHandle *h, uint8_t id) {
  for (PageRegion &r : h->astRegion) {
    // The id alone is not enough, because a freed slot keeps its old one.
    if (r.bUsed && r.u8Id == id) return &r;
  }
  return nullptr;
}

void PageFreeRegions(DvbsubtPageHandle *h) {
  // Only what a new region in the slot reads before it writes.
  for (PageRegion &r : h->astRegion) {
    if (!r.bUsed && r.pu8Pixels == nullptr) continue;
    free(r.pu8Pixels);
    r.pu8Pixels = nullptr;
    r.bUsed = false;
    r.bDrawn = false;
    r.u32ObjNum = 0;
    r.u16Width = r.u16Height = 0;
  }
  h->u32PixelBytes = 0;
}

// Header fields are checked before a slot is touched, so a refused segment leaves the region of
// that id as it was.
void PageParseRegion(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len) {
  if (len < 10) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region segment of %u bytes skipped", len);
    return;
  }
  const uint8_t id = data[0];
  const uint8_t version = static_cast<uint8_t>(data[1] >> 4);
  const bool fill = (data[1] & 0x08u) != 0;
  const uint32_t w = Be16(data + 2);
  const uint32_t ht = Be16(data + 4);
  const uint32_t depthCode = (data[6] >> 2) & 7u;
  if (depthCode < 1 || depthCode > 3) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion, "region %u: depth code %u refused",
               static_cast<unsigned int>(id), depthCode);
    return;
  }
  // Besides bounding the region, this keeps the allocation from being zero bytes and lets both
  // sizes fit the 16-bit fields.
  if (w == 0 || ht == 0 || w > h->u16DisplayW || ht > h->u16DisplayH) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u of %ux%u refused: display is %ux%u",
               static_cast<unsigned int>(id), w, ht, static_cast<unsigned int>(h->u16DisplayW),
               static_cast<unsigned int>(h->u16DisplayH));
    return;
  }
  const uint8_t depth = static_cast<uint8_t>(1u << depthCode);
  // The fill code sits in a different place for each depth. With data[9] = 0x5C, depth 4 takes the
  // high nibble, 5, and depth 2 takes bits 3 and 2, which give 3.
  uint8_t code = data[8];
  if (depth == 4) code = static_cast<uint8_t>(data[9] >> 4);
  if (depth == 2) code = static_cast<uint8_t>((data[9] >> 2) & 3u);

  PageRegion *r = PageFindRegion(h, id);
  bool fresh = false;
  bool zeroed = false;  // its buffer was allocated just now
  if (r == nullptr) {
    for (PageRegion &s : h->astRegion) {
      if (!s.bUsed) {
        r = &s;
        break;
      }
    }
    if (r == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kRegion, "region %u refused: %u regions held already",
                 static_cast<unsigned int>(id), PAGE_REGION_MAX);
      return;
    }
    // Set ahead of ResizeRegion, whose log lines print it. The slot still counts as free until
    // bUsed is set.
    r->u8Id = id;
    fresh = true;
  } else if (r->u8Version == version) {
    // The repeat's fill flag and object list are ignored too, so objects drawn since the first
    // copy survive.
    return;  // the same version again: nothing changed
  }

  // A change of depth alone also takes a new buffer, since the old pixel codes belong to the other
  // depth.
  if (fresh || r->u16Width != w || r->u16Height != ht || r->u8Depth != depth) {
    if (!fresh) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kRegion,
                 "region %u redefined from %ux%u depth %u to %ux%u depth %u",
                 static_cast<unsigned int>(id), static_cast<unsigned int>(r->u16Width),
                 static_cast<unsigned int>(r->u16Height), static_cast<unsigned int>(r->u8Depth), w,
                 ht, static_cast<unsigned int>(depth));
    }
    // On refusal the stored version stays old, so a repeat of this segment is tried again.
    if (!ResizeRegion(h, r, static_cast<uint16_t>(w), static_cast<uint16_t>(ht))) return;
    // Set only once the buffer exists: a used region has pixels, which the fill below and
    // PageParseObject rely on.
    r->bUsed = true;
    r->bDrawn = false;
    r->u8Depth = depth;
    zeroed = true;
  }
  r->u8Version = version;
  r->u8ClutId = data[7];
  if (fill) {
    // A new buffer comes zeroed from PlayerMallocZ: a fill with 0 is done.
    if (!zeroed || code != 0) memset(r->pu8Pixels, code, static_cast<size_t>(w) * ht);
    r->bDrawn = true;
  }
  // Set even without a fill, because the CLUT id may have changed.
  r->bDirty = true;
  ReadObjectList(r, data, len);
}

// Draws at once and stores nothing, so an object reaches only the regions whose lists already name
// it.
void PageParseObject(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len) {
  if (len < 3) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object segment of %u bytes skipped", len);
    return;
  }
  const uint16_t id = static_cast<uint16_t>(Be16(data));
  const uint32_t method = (data[2] >> 2) & 3u;
  const bool nonModifying = (data[2] & 0x02u) != 0;
  if (method != 0) {
    // Character codes need a font the library does not have.
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kObject, "object %u: coding method %u not drawn",
               static_cast<unsigned int>(id), method);
    return;
  }
  if (len < 7) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: segment of %u bytes has no field lengths",
               static_cast<unsigned int>(id), len);
    return;
  }
  uint32_t top = Be16(data + 3);
  uint32_t bottom = Be16(data + 5);
  const uint32_t room = len - 7;
  // Comparing with room - top avoids a sum. With room 100, top 80 and bottom 50, bottom is cut to
  // 20; a top of 120 becomes 100 and leaves bottom 0.
  if (top > room || bottom > room - top) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: field lengths %u + %u pass the segment's %u",
               static_cast<unsigned int>(id), top, bottom, room);
    if (top > room) top = room;
    if (bottom > room - top) bottom = room - top;
  }
  const uint8_t *topData = data + 7;
  const uint8_t *bottomData = data + 7 + top;
  if (bottom == 0) {  // the bottom field repeats the top field
    bottomData = topData;
    bottom = top;
  }

  for (PageRegion &r : h->astRegion) {
    if (!r.bUsed) continue;
    // No early exit on a match: one region may list the same object at several positions.
    for (uint32_t i = 0; i < r.u32ObjNum; ++i) {
      const PageObjectRef &o = r.astObject[i];
      if (o.u16Id != id || o.u8Type != 0) continue;
      uint32_t dropped = 0;
      // The decoder steps two lines at a time, so the fields interlace: at u16Y 100 the first
      // covers 100, 102 and so on, the second 101, 103 and so on.
      for (uint32_t field = 0; field < 2; ++field) {
        SubtPixelCtx px = {};
        px.u8Depth = r.u8Depth;
        px.u16RegionWidth = r.u16Width;
        px.u16RegionHeight = r.u16Height;
        px.pu8RegionBuf = r.pu8Pixels;
        px.u16StartLine = static_cast<uint16_t>(o.u16Y + field);
        px.u16StartX = o.u16X;
        // Keep-page mode drops and counts pixels past the right edge instead of ending the string
        // there.
        px.u8Mode = static_cast<uint8_t>(SUBT_PIXEL_KEEP_PAGE |
                                         (nonModifying ? SUBT_PIXEL_NON_MODIFYING : 0));
        const uintptr_t at = static_cast<uintptr_t>(r.u16Width) * px.u16StartLine + o.u16X;
        px.pu8Write = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(r.pu8Pixels) + at);
        SubtParsePixelBlockDecode(field == 0 ? topData : bottomData, &px,
                                  field == 0 ? top : bottom);
        // Summed over both fields, so each placement logs at most one warning.
        dropped += px.u32Dropped;
      }
      r.bDirty = true;
      r.bDrawn = true;
      if (dropped != 0) {
        SUBDEC_LOG(SUBDEC_LOG_WARN, kObject, "object %u: %u pixels outside region %u dropped",
                   static_cast<unsigned int>(id), dropped, static_cast<unsigned int>(r.u8Id));
      }
    }
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
