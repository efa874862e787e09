// CLUTs of the page handle: kept per id across payloads, updated entry by
// entry when a new version arrives, handed out as RGBA with alpha = 255 - T.
#include <string.h>

#include "dvb/core_format.h"
#include "dvb/decoder.h"
#include "dvb/page_handle.h"
#include "host/log.h"
#include "host/ycbcr.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kStep = "DvbsubtPageClut";

// BT.601 limited range (the automatic choice) to full-range RGB in 16-bit fixed point: each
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

// What a segment's entries are converted with: the tables above for
// BT.601 limited, the general coefficients for any other choice.
struct ClutConversion {
  bool bTables;
  const YcbcrCoeffs *pstCoeffs;
};

ClutConversion ConversionFor(const DvbsubtPageHandle &h) {
  const uint32_t matrix = PageClutMatrix(h);
  return ClutConversion{matrix == SUBDEC_MATRIX_BT601 && h.u8RangeChoice == SUBDEC_RANGE_LIMITED,
                        &YcbcrCoeffsFor(matrix, h.u8RangeChoice)};
}

// Y 0 is fully transparent in every colour space: it signals that, it is no
// colour.
inline void YCbCrToRgba(const ClutConversion &cv, uint32_t y, uint32_t cr, uint32_t cb, uint32_t t,
                        uint8_t out[4]) {
  if (y == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  if (cv.bTables) {
    const int32_t l = kTerms.y[y];
    out[0] = kTerms.clamp[((l + kTerms.crR[cr]) >> 16) + kClampAt];
    out[1] = kTerms.clamp[((l + kTerms.cbG[cb] + kTerms.crG[cr]) >> 16) + kClampAt];
    out[2] = kTerms.clamp[((l + kTerms.cbB[cb]) >> 16) + kClampAt];
  } else {
    const uint32_t rgb = YcbcrToRgb(*cv.pstCoeffs, y, cr, cb);
    out[0] = static_cast<uint8_t>(rgb >> 16);
    out[1] = static_cast<uint8_t>(rgb >> 8);
    out[2] = static_cast<uint8_t>(rgb);
  }
  out[3] = static_cast<uint8_t>(255u - t);
}

constexpr uint32_t kTableSize[3] = {4, 16, 256};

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

uint8_t PageClutMatrix(const DvbsubtPageHandle &h) {
  return h.u8MatrixChoice == SUBDEC_MATRIX_AUTO ? static_cast<uint8_t>(SUBDEC_MATRIX_BT601)
                                                : h.u8MatrixChoice;
}

void PageReconvertCluts(DvbsubtPageHandle *h) {
  const ClutConversion cv = ConversionFor(*h);
  for (PageClutSlot &s : h->astClut) {
    if (!s.bUsed) continue;
    s.bDirty = true;
    for (uint32_t d = 0; d < 3; ++d) {
      for (uint32_t i = 0; i < kTableSize[d]; ++i) {
        const uint32_t k = kClutSentAt[d] + i;
        if ((s.au32Sent[k / 32] >> (k % 32) & 1u) == 0) continue;
        const uint8_t *v = s.au8Sent[k];
        YCbCrToRgba(cv, v[0], v[1], v[2], v[3], &s.stClut.au8Rgba[d][i * 4]);
      }
    }
  }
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
    memset(slot->au32Sent, 0, sizeof slot->au32Sent);
  }
  if (slot->u8Version == version) return;  // already decoded
  slot->u8Version = version;
  slot->bDirty = true;

  PageClut &clut = slot->stClut;
  const ClutConversion cv = ConversionFor(*h);
  core::ClutEntry e;
  while (core::ReadClutEntry(&seg, &e)) {
    const uint32_t entry = e.u8Id;
    const uint32_t flags = e.u8Flags;
    uint8_t rgba[4];
    YCbCrToRgba(cv, e.y, e.cr, e.cb, e.t, rgba);
    const uint8_t sent[4] = {static_cast<uint8_t>(e.y), static_cast<uint8_t>(e.cr),
                             static_cast<uint8_t>(e.cb), static_cast<uint8_t>(e.t)};
    // Each flagged table takes the entry where its id fits.
    for (uint32_t d = 0; d < 3; ++d) {
      if ((flags & (0x80u >> d)) == 0 || entry >= kTableSize[d]) continue;
      memcpy(&clut.au8Rgba[d][entry * 4], rgba, 4);
      const uint32_t k = kClutSentAt[d] + entry;
      memcpy(slot->au8Sent[k], sent, 4);
      slot->au32Sent[k / 32] |= 1u << (k % 32);
    }
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
