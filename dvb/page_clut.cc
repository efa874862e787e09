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

// BT.601 limited range (the automatic choice) to full-range RGB in 16-bit
// fixed point, host/ycbcr.h's coefficients and rounding: each component's
// term read from a table (the rounding 32768 in the Y term), the sum held to
// 0..255 by a table as well. Y 0 is fully transparent, whatever the other
// components say.
struct ClutTerms {
  int32_t y[256];       // 76309 (Y - 16) + 32768
  int32_t crR[256];     // 104597 (Cr - 128)
  int32_t crG[256];     // -53279 (Cr - 128)
  int32_t cbG[256];     // -25675 (Cb - 128)
  int32_t cbB[256];     // 132201 (Cb - 128)
  uint8_t clamp[1024];  // v >> 16 held to 0..255, at v >> 16 + kClampAt
  uint8_t grey[256];    // the three components of Y with Cr = Cb = 128
};
constexpr int32_t kClampAt = 384;  // the sums >> 16 lie in -278..535

constexpr YcbcrCoeffs kBt601 = YcbcrCoeffsFor(SUBDEC_MATRIX_BT601, SUBDEC_RANGE_LIMITED);
static_assert(kBt601.yScale == 76309 && kBt601.yOffset == 16 && kBt601.crRed == 104597 &&
                  kBt601.crGreen == 53279 && kBt601.cbGreen == 25675 && kBt601.cbBlue == 132201,
              "the DVB CLUT coefficients");

constexpr ClutTerms MakeClutTerms() {
  ClutTerms t = {};
  for (int32_t i = 0; i < 256; ++i) {
    t.y[i] = YcbcrLumaTermAt(kBt601, 16, static_cast<uint32_t>(i));
    t.crR[i] = kBt601.crRed * (i - 128);
    t.crG[i] = -kBt601.crGreen * (i - 128);
    t.cbG[i] = -kBt601.cbGreen * (i - 128);
    t.cbB[i] = kBt601.cbBlue * (i - 128);
  }
  for (int32_t i = 0; i < 1024; ++i) {
    const int32_t v = i - kClampAt;
    t.clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  // The colour difference terms of 128 are 0: each component is Y's term held.
  for (int32_t i = 0; i < 256; ++i) t.grey[i] = t.clamp[(t.y[i] >> 16) + kClampAt];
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

// Four bytes in memory order as one word.
inline uint32_t Pack(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return b0 << 24 | b1 << 16 | b2 << 8 | b3;
#else
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
#endif
}

// Red, green and blue in memory order, alpha 0. Subtitle CLUTs are mostly
// grey (white text, black edges, each at many transparencies): the tables
// take Cr = Cb = 128 in one step.
inline uint32_t YCbCrToRgb0(const ClutConversion &cv, uint32_t y, uint32_t cr, uint32_t cb) {
  if (cv.bTables) {
    if (cr == 128u && cb == 128u) {
      const uint32_t v = kTerms.grey[y];
      return Pack(v, v, v, 0);
    }
    const int32_t l = kTerms.y[y];
    return Pack(kTerms.clamp[((l + kTerms.crR[cr]) >> 16) + kClampAt],
                kTerms.clamp[((l + kTerms.cbG[cb] + kTerms.crG[cr]) >> 16) + kClampAt],
                kTerms.clamp[((l + kTerms.cbB[cb]) >> 16) + kClampAt], 0);
  }
  const uint32_t rgb = YcbcrToRgb(*cv.pstCoeffs, y, cr, cb);
  return Pack(rgb >> 16, (rgb >> 8) & 0xFFu, rgb & 0xFFu, 0);
}

// Y 0 is fully transparent in every colour space: it signals that, it is no
// colour. Gives red, green, blue, alpha in memory order.
inline uint32_t YCbCrToRgba(const ClutConversion &cv, const uint8_t ycct[4]) {
  const uint32_t y = ycct[0];
  if (y == 0) return 0;
  return YCbCrToRgb0(cv, y, ycct[1], ycct[2]) | Pack(0, 0, 0, 255u - ycct[3]);
}

// The last colour converted, as Y, Cr, Cb: an entry of the same colour at
// another transparency (the steps of an edge) takes its RGB again.
struct ColourMemo {
  uint32_t u32Ycc = 0xFFFFFFFFu;  // no entry's: T is masked to 0 in theirs
  uint32_t u32Rgb = 0;
  // @p ycct (Y, Cr, Cb, T) converted; *sent: the entry as kept (never 0).
  uint32_t Convert(const ClutConversion &cv, const uint8_t ycct[4], uint32_t *sent) {
    memcpy(sent, ycct, 4);
    if (ycct[0] == 0) {
      *sent = Pack(0, 1, 0, 0);
      return 0;
    }
    const uint32_t ycc = *sent & Pack(0xFFu, 0xFFu, 0xFFu, 0);
    if (ycc != u32Ycc) {
      u32Ycc = ycc;
      u32Rgb = YCbCrToRgb0(cv, ycct[0], ycct[1], ycct[2]);
    }
    return u32Rgb | Pack(0, 0, 0, 255u - ycct[3]);
  }
};

constexpr uint32_t kTableSize[3] = {4, 16, 256};

// One entry into table d (0 2-bit, 1 4-bit, 2 8-bit), converted and as sent.
inline void Keep(PageClutSlot *slot, uint32_t d, uint32_t entry, uint32_t rgba, uint32_t sent) {
  memcpy(&slot->stClut.au8Rgba[d][entry * 4], &rgba, 4);
  slot->au32Sent[kClutSentAt[d] + entry] = sent;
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
  for (const PageClutSlot &s : ClutSlots(h)) {
    if (s.bUsed && s.u8Id == id) return s.stClut;
  }
  return h.stDefault;  // no CLUT of that id sent: the default tables
}

bool PageHasClut(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : ClutSlots(h)) {
    if (s.bUsed && s.u8Id == id) return true;
  }
  return false;
}

uint8_t PageClutMatrix(const DvbsubtPageHandle &h) {
  return h.u8MatrixChoice == SUBDEC_MATRIX_AUTO ? static_cast<uint8_t>(SUBDEC_MATRIX_BT601)
                                                : h.u8MatrixChoice;
}

void PageReconvertCluts(DvbsubtPageHandle *h) {
  const ClutConversion cv = ConversionFor(*h);
  for (PageClutSlot &s : ClutSlots(h)) {
    if (!s.bUsed) continue;
    s.bDirty = true;
    for (uint32_t d = 0; d < 3; ++d) {
      for (uint32_t i = 0; i < kTableSize[d]; ++i) {
        const uint32_t sent = s.au32Sent[kClutSentAt[d] + i];
        if (sent == 0) continue;  // never named: the default colour stays
        uint8_t ycct[4];
        memcpy(ycct, &sent, 4);
        const uint32_t rgba = YCbCrToRgba(cv, ycct);
        memcpy(&s.stClut.au8Rgba[d][i * 4], &rgba, 4);
      }
    }
  }
}

bool PageClutDirty(const DvbsubtPageHandle &h, uint8_t id) {
  for (const PageClutSlot &s : ClutSlots(h)) {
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
  // The slots ever used, and the first one never used, if any is left.
  const uint32_t slots = h->u8ClutSlots < PAGE_CLUT_MAX ? h->u8ClutSlots + 1 : PAGE_CLUT_MAX;
  for (uint32_t i = 0; i < slots; ++i) {
    PageClutSlot &s = h->astClut[i];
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
    const uint32_t at = static_cast<uint32_t>(slot - h->astClut);
    if (at >= h->u8ClutSlots) h->u8ClutSlots = static_cast<uint8_t>(at + 1);
    slot->bUsed = true;
    slot->u8Id = id;
    slot->u8Version = static_cast<uint8_t>(version ^ 0x10u);  // never equal below
    // Entries past a table's size (4, 16) are 0 in the defaults and in every
    // slot from the handle's zeroed start on (nothing writes them): only the
    // entries within each size are copied.
    for (uint32_t d = 0; d < 3; ++d)
      memcpy(slot->stClut.au8Rgba[d], h->stDefault.au8Rgba[d], kTableSize[d] * 4);
    memset(slot->au32Sent, 0, sizeof slot->au32Sent);  // none named yet
  }
  if (slot->u8Version == version) return;  // already decoded
  slot->u8Version = version;
  slot->bDirty = true;

  const ClutConversion cv = ConversionFor(*h);
  ColourMemo memo;
  uint8_t *const rgba8 = slot->stClut.au8Rgba[2];
  uint32_t *const sent8 = &slot->au32Sent[kClutSentAt[2]];
  const uint8_t *const data = seg.data;
  core::ClutEntry e;
  for (;;) {
    // Full-range entries for the 8-bit table alone, the common form, one
    // bound check each.
    const uint8_t *p = data + seg.pos;
    const uint8_t *const end = data + seg.len;
    while (end - p >= 6 && (p[1] & 0xE1u) == 0x21u) {
      uint32_t sent;
      const uint32_t rgba = memo.Convert(cv, p + 2, &sent);
      memcpy(&rgba8[p[0] * 4u], &rgba, 4);
      sent8[p[0]] = sent;
      p += 6;
    }
    seg.pos = static_cast<uint32_t>(p - data);
    // Any other form: each flagged table takes the entry where its id fits.
    if (!core::ReadClutEntry(&seg, &e)) break;
    const uint32_t entry = e.u8Id;
    const uint32_t flags = e.u8Flags;
    uint32_t sent;
    const uint32_t rgba = memo.Convert(cv, e.au8Ycct, &sent);
    if ((flags & 0x20u) != 0) Keep(slot, 2, entry, rgba, sent);
    if ((flags & 0x40u) != 0 && entry < 16) Keep(slot, 1, entry, rgba, sent);
    if ((flags & 0x80u) != 0 && entry < 4) Keep(slot, 0, entry, rgba, sent);
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
