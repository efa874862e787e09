// CLUTs of the page handle: kept per id across payloads, updated entry by
// entry when a new version arrives, handed out as RGBA with alpha = 255 - T.
#include <string.h>

#include "dvb/core_format.h"
#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kStep = "DvbsubtPageClut";

// BT.601 studio range to full-range RGB in 16-bit fixed point: each
// component's term read from a table (the rounding 32768 in the Y term),
// the sum held to 0..255 by a table as well. Y 0 is fully transparent,
// whatever the other components say.
struct ClutTerms {
  int32_t y[256];       // 76309 (Y - 16) + 32768
  int32_t crR[256];     // 104597 (Cr - 128)
  int32_t crG[256];     // -53279 (Cr - 128)
  int32_t cbG[256];     // -25675 (Cb - 128)
  int32_t cbB[256];     // 132201 (Cb - 128)
  uint8_t clamp[1024];  // v >> 16 held to 0..255, at v >> 16 + kClampAt
};
constexpr int32_t kClampAt = 384;  // the sums >> 16 lie in -278..535

constexpr ClutTerms MakeClutTerms() {
  ClutTerms t = {};
  for (int32_t i = 0; i < 256; ++i) {
    t.y[i] = 76309 * (i - 16) + 32768;
    t.crR[i] = 104597 * (i - 128);
    t.crG[i] = -53279 * (i - 128);
    t.cbG[i] = -25675 * (i - 128);
    t.cbB[i] = 132201 * (i - 128);
  }
  for (int32_t i = 0; i < 1024; ++i) {
    const int32_t v = i - kClampAt;
    t.clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  return t;
}

constexpr ClutTerms kTerms = MakeClutTerms();

inline void YCbCrToRgba(uint32_t y, uint32_t cr, uint32_t cb, uint32_t t, uint8_t out[4]) {
  if (y == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const int32_t l = kTerms.y[y];
  out[0] = kTerms.clamp[((l + kTerms.crR[cr]) >> 16) + kClampAt];
  out[1] = kTerms.clamp[((l + kTerms.cbG[cb] + kTerms.crG[cr]) >> 16) + kClampAt];
  out[2] = kTerms.clamp[((l + kTerms.cbB[cb]) >> 16) + kClampAt];
  out[3] = static_cast<uint8_t>(255u - t);
}

}  // namespace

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

bool PageHasClut(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : h.astClut) {
    if (s.bUsed && s.u8Id == id) return true;
  }
  return false;
}

bool PageClutDirty(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : h.astClut) {
    if (s.bUsed && s.u8Id == id) return s.bDirty;
  }
  return false;
}

void PageParseClut(DvbsubtPageHandle *h, ByteReader seg) {
  if (ReaderLeft(seg) < 2) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "CLUT segment of %u bytes skipped", ReaderLeft(seg));
    return;
  }
  const uint8_t id = static_cast<uint8_t>(ReadU8(&seg));
  const uint8_t version = static_cast<uint8_t>(ReadU8(&seg) >> 4);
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

  PageClut &clut = slot->stClut;
  core::ClutEntry e;
  while (core::ReadClutEntry(&seg, &e)) {
    const uint32_t entry = e.u8Id;
    const uint32_t flags = e.u8Flags;
    uint8_t rgba[4];
    YCbCrToRgba(e.y, e.cr, e.cb, e.t, rgba);
    // Each flagged table takes the entry where its id fits.
    if ((flags & 0x80u) != 0 && entry < 4) memcpy(&clut.au8Rgba[0][entry * 4], rgba, 4);
    if ((flags & 0x40u) != 0 && entry < 16) memcpy(&clut.au8Rgba[1][entry * 4], rgba, 4);
    if ((flags & 0x20u) != 0) memcpy(&clut.au8Rgba[2][entry * 4], rgba, 4);
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
