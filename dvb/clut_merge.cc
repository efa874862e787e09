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

  uint32_t k = 0;
  uint8_t *merge = ctx->astClut[0].au8Clut8;
  if (r1 != nullptr) {
    r1->palette = TableFor(c1, r1->depth);
    for (SubtShowRegion *r = r1; r->next != nullptr; r = r->next) {
      SubtClut *c = SubtFindDecodedClut(ctx, r->clutId);
      if (c == nullptr || (r->depth != 2 && r->depth != 4)) continue;
      const uint32_t entries = r->depth == 4 ? 16u : 4u;
      const uint8_t *own = TableFor(c, r->depth);
      const uint8_t *first = TableFor(c1, r->depth);
      if (memcmp(own, first, entries * 4) == 0) continue;
      if (k == 0) CopySlice(merge, 0, first, entries * 4);
      const uint32_t o = entries * (k + 1);
      CopySlice(merge, o, own, entries * 4);
      if (o < 256) {
        const uint32_t n = static_cast<uint32_t>(r->width) * r->heigth;
        for (uint32_t i = 0; i < n; ++i) r->showData[i] = static_cast<uint8_t>(r->showData[i] + o);
      }
      ++k;
    }
  }

  if (k > 0) {
    *ppu8Palette = merge;
    *pu16PaletteItem = 1024;
  } else {
    *ppu8Palette = ctx->pstShowRegion->palette;
    *pu16PaletteItem = static_cast<uint16_t>(ctx->pstShowRegion->paletteNum * 4u);
  }
}

}  // namespace dvb
}  // namespace subdec
