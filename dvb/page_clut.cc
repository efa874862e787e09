// CLUTs of the page handle: kept per id across payloads, updated entry by
// entry when a new version arrives, handed out as RGBA with alpha = 255 - T.
#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kStep = "DvbsubtPageClut";

// BT.601 studio range to full-range RGB, 16-bit fixed point, rounded.
uint8_t Clamp16(int32_t v) {
  v = (v + 32768) >> 16;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void PageYCbCrToRgba(uint32_t y, uint32_t cr, uint32_t cb, uint32_t t, uint8_t out[4]) {
  if (y == 0) {  // full transparency, whatever the other components say
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const int32_t l = 76309 * (static_cast<int32_t>(y) - 16);
  const int32_t r = static_cast<int32_t>(cr) - 128;
  const int32_t b = static_cast<int32_t>(cb) - 128;
  out[0] = Clamp16(l + 104597 * r);
  out[1] = Clamp16(l - 25675 * b - 53279 * r);
  out[2] = Clamp16(l + 132201 * b);
  out[3] = static_cast<uint8_t>(255u - t);
}

void PageLoadDefaultClut(PageClut *clut) {
  static const uint32_t kDepth[3] = {2, 4, 8};
  for (uint32_t d = 0; d < 3; ++d) {
    uint8_t *dst = clut->au8Rgba[d];
    const uint8_t *src = GetXBitDefaultClut(kDepth[d]);
    const uint32_t size = GetXBitDefaultClutSize(kDepth[d]);
    for (uint32_t i = 0; i < 1024; i += 4) {
      if (i < size) {
        dst[i] = src[i];
        dst[i + 1] = src[i + 1];
        dst[i + 2] = src[i + 2];
        dst[i + 3] = static_cast<uint8_t>(255u - src[i + 3]);  // stored as T
      } else {
        dst[i] = dst[i + 1] = dst[i + 2] = dst[i + 3] = 0;
      }
    }
  }
}

const PageClut &PageClutFor(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : h.astClut) {
    if (s.bUsed && s.u8Id == id) return s.stClut;
  }
  return h.stDefault;  // no CLUT of that id sent: the default tables
}

bool PageClutDirty(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : h.astClut) {
    if (s.bUsed && s.u8Id == id) return s.bDirty;
  }
  return false;
}

void PageParseClut(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len) {
  if (len < 2) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "CLUT segment of %u bytes skipped", len);
    return;
  }
  const uint8_t id = data[0];
  const uint8_t version = static_cast<uint8_t>(data[1] >> 4);
  PageClutSlot *slot = nullptr;
  PageClutSlot *free = nullptr;
  for (PageClutSlot &s : h->astClut) {
    if (s.bUsed && s.u8Id == id) {
      slot = &s;
      break;
    }
    if (!s.bUsed && free == nullptr) free = &s;
  }
  if (slot == nullptr) {
    if (free == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "CLUT %u refused: %u CLUTs held already",
                 static_cast<unsigned int>(id), PAGE_CLUT_MAX);
      return;
    }
    slot = free;
    slot->bUsed = true;
    slot->u8Id = id;
    slot->u8Version = static_cast<uint8_t>(version ^ 0x10u);  // never equal below
    slot->stClut = h->stDefault;
  }
  if (slot->u8Version == version) return;  // already decoded
  slot->u8Version = version;
  slot->bDirty = true;

  uint32_t pos = 2;
  while (pos + 4 <= len) {
    const uint32_t entry = data[pos];
    const uint32_t flags = data[pos + 1];
    uint32_t y, cr, cb, t;
    if (flags & 0x01u) {
      if (pos + 6 > len) break;
      y = data[pos + 2];
      cr = data[pos + 3];
      cb = data[pos + 4];
      t = data[pos + 5];
      pos += 6;
    } else {
      const uint32_t b2 = data[pos + 2];
      const uint32_t b3 = data[pos + 3];
      y = (b2 >> 2) << 2;
      cr = (((b2 & 3u) << 2) | (b3 >> 6)) << 4;
      cb = ((b3 >> 2) & 0x0Fu) << 4;
      t = (b3 & 3u) << 6;
      pos += 4;
    }
    uint8_t rgba[4];
    PageYCbCrToRgba(y, cr, cb, t, rgba);
    // Each flagged table takes the entry where its id fits.
    const uint32_t limit[3] = {4, 16, 256};
    const uint32_t flag[3] = {0x80, 0x40, 0x20};
    for (uint32_t d = 0; d < 3; ++d) {
      if ((flags & flag[d]) == 0 || entry >= limit[d]) continue;
      uint8_t *e = &slot->stClut.au8Rgba[d][entry * 4];
      e[0] = rgba[0];
      e[1] = rgba[1];
      e[2] = rgba[2];
      e[3] = rgba[3];
    }
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
