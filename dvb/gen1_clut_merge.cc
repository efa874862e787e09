// The palette merge: regions of one page that use different 2- or 4-bit
// CLUTs get their own slice of one 256-entry table, their pixels raised into it.
#include <string.h>

#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kStep = "SubtCommixClut";

uint8_t *TableFor(SubtClut *clut, uint8_t depth) {
  if (depth == 4) return clut->au8Clut4;
  if (depth == 2) return clut->au8Clut2;
  return clut->au8Clut8;
}

// Copies one slice into the merge table at entry o; past the table's end the
// copy is refused by the bounds check (logged), never written.
void CopySlice(uint8_t *merge, uint32_t o, const uint8_t *src, uint32_t bytes) {
  const uint32_t at = o * 4 < 1024 ? o * 4 : 1024;
  SUBDEC_MEMCPY_S(kStep, merge + at, 1024 - at, src, bytes);
}

// The table a 2- or 4-bit region's pixels mean: its CLUT's when a segment of
// this payload supplied it, the default table of its depth otherwise.
const uint8_t *RegionTable(SubtParseCtx *ctx, const SubtShowRegion &r) {
  SubtClut *c = SubtFindDecodedClut(ctx, r.clutId);
  return TableFor(c != nullptr ? c : &ctx->astClut[0], r.depth);
}

bool Mergeable(const SubtShowRegion &r) { return r.depth == 2 || r.depth == 4; }

}  // namespace

void SubtCommixClut(SubtParseCtx *ctx, uint8_t **ppu8Palette, uint16_t *pu16PaletteItem) {
  SubtShowRegion *r1 = nullptr;
  SubtClut *c1 = nullptr;
  for (SubtShowRegion *r = ctx->pstShowRegion; r != nullptr && r->next != nullptr; r = r->next) {
    c1 = SubtFindDecodedClut(ctx, r->clutId);
    if (c1 != nullptr) {
      r1 = r;
      break;
    }
  }
  if (r1 != nullptr) r1->palette = TableFor(c1, r1->depth);

  // The merge gives every 2- and 4-bit region whose table differs from the
  // base region's its own slice, whatever its depth and whether its CLUT was
  // supplied or is the default: its pixels then index its own colours. The
  // base is the first region with a supplied CLUT (else the first region);
  // slices follow one another, each on a multiple of its own size.
  SubtShowRegion *base = r1 != nullptr && Mergeable(*r1) ? r1 : nullptr;
  for (SubtShowRegion *r = ctx->pstShowRegion;
       base == nullptr && r != nullptr && r->next != nullptr; r = r->next) {
    if (Mergeable(*r)) base = r;
  }

  uint32_t k = 0;
  uint8_t *merge = ctx->astClut[0].au8Clut8;
  if (base != nullptr) {
    const uint8_t *baseTable = RegionTable(ctx, *base);
    const uint32_t baseEntries = base->depth == 4 ? 16u : 4u;
    uint32_t next = baseEntries;
    for (SubtShowRegion *r = ctx->pstShowRegion; r->next != nullptr; r = r->next) {
      if (!Mergeable(*r)) continue;
      const uint32_t entries = r->depth == 4 ? 16u : 4u;
      const uint8_t *own = RegionTable(ctx, *r);
      if (r->depth == base->depth && memcmp(own, baseTable, entries * 4) == 0) continue;
      if (k == 0) CopySlice(merge, 0, baseTable, baseEntries * 4);
      const uint32_t o = (next + entries - 1) / entries * entries;
      CopySlice(merge, o, own, entries * 4);
      if (o < 256) {
        const uint32_t n = static_cast<uint32_t>(r->width) * r->heigth;
        for (uint32_t i = 0; i < n; ++i) r->showData[i] = static_cast<uint8_t>(r->showData[i] + o);
      }
      next = o + entries;
      ++k;
    }
  }

  if (k > 0) {
    *ppu8Palette = merge;
    *pu16PaletteItem = 1024;
  } else {
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the caller has a show region
    *ppu8Palette = ctx->pstShowRegion->palette;
    *pu16PaletteItem = static_cast<uint16_t>(ctx->pstShowRegion->paletteNum * 4u);
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
