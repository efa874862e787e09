// Composition: the page's show regions stacked into one bitmap, the palette
// chosen, and the page handed to the callback.
#include <stdlib.h>

#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

constexpr const char *kDisplay = "SubtDataParseDisplay";
constexpr uint32_t kNullShowDataCode = 0x80FF0100u;

struct Layout {
  uint32_t u32Width;   // the widest region
  uint32_t u32Height;  // from the first region's top to the last one's bottom
  uint32_t u32Size;    // bitmap bytes
};

int32_t SubtDataParseCountRegionSize(const SubtParseCtx &ctx, Layout *lay) {
  constexpr const char *kStep = "SubtDataParseCountRegionSize";
  const SubtShowRegion *first = ctx.pstShowRegion;
  const SubtShowRegion *last = first;
  uint32_t width = 0;
  for (const SubtShowRegion *r = first; r->next != nullptr; r = r->next) {
    if (r->width > width) width = r->width;
    if (r->x != first->x) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "the region x isn't match!!!");
      return -1;
    }
    if (r->y < last->y) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "the region y isn't ascending!!!");
      return -1;
    }
    last = r;
  }
  lay->u32Width = width;
  lay->u32Height = static_cast<uint32_t>(last->y - first->y) + last->heigth;
  return 0;
}

// The coded size (last pixel number) rounded up to a multiple of 4, held to
// 4..65532: a coded 0 would give a display 0 wide and 65533-65535 would wrap
// to 0 in the 16-bit field, and a player divides by the display size.
uint16_t RoundDisplaySize(uint32_t coded) {
  const uint32_t rounded = (coded + 3u) & ~3u;
  if (rounded == 0) return 4;
  return static_cast<uint16_t>(rounded > 65532u ? 65532u : rounded);
}

void SetDisplaySize(const SubtParseCtx &ctx, SubtDisplayInfo *info) {
  const SubtDisplayDef &def = ctx.stDisplayDef;
  if (def.u16DisplayWidth == 0 && def.u16DisplayHeight == 0) {
    info->u16DisplayWidth = 720;
    info->u16DisplayHeight = 560;
    return;
  }
  info->u16DisplayWidth = RoundDisplaySize(def.u16DisplayWidth);
  info->u16DisplayHeight = RoundDisplaySize(def.u16DisplayHeight);
}

int32_t SubtParseDisplayStartLayout(SubtParseCtx *ctx, const Layout &lay, SubtDisplayInfo *info) {
  constexpr const char *kStep = "SubtParseDisplayStartLayout";
  const SubtShowRegion *first = ctx->pstShowRegion;
  if (first->showData == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "Pointer %s is NULL, Exit %s [result code = 0x%08x]",
               "region->showData", kStep, kNullShowDataCode);
    SUBDEC_DBG(kDisplay, "SubtParseDisplayStartLayout failed", static_cast<int>(kNullShowDataCode));
    return -1;
  }
  uint8_t *bitmap = ctx->pu8ShowBuffer;
  const uint64_t size = ctx->u32ShowBufferLen;
  uint64_t line = 0;
  uint32_t prevBottom = static_cast<uint32_t>(first->y) + first->heigth;
  for (const SubtShowRegion *r = first; r->next != nullptr && bitmap != nullptr; r = r->next) {
    if (r->y > prevBottom) {
      const uint32_t gap = r->y - prevBottom;
      line += gap;
      info->u32DataLen += gap * lay.u32Width;
    }
    for (uint32_t i = 0; i < r->heigth; ++i) {
      // A line past the bitmap's end is refused by the bounds check.
      const uint64_t at = (line + i) * lay.u32Width;
      const uint64_t clamped = at < size ? at : size;
      SUBDEC_MEMCPY_S(kStep, bitmap + static_cast<size_t>(clamped),
                      static_cast<size_t>(size - clamped),
                      r->showData + static_cast<size_t>(i) * r->width, r->width);
    }
    info->u32DataLen += static_cast<uint32_t>(r->heigth) * lay.u32Width;
    line += r->heigth;
    prevBottom = static_cast<uint32_t>(r->y) + r->heigth;
  }
  info->u16Width = static_cast<uint16_t>(lay.u32Width);
  info->u16Height = static_cast<uint16_t>(lay.u32Height);
  info->pu8Data = bitmap;
  SetDisplaySize(*ctx, info);
  return 0;
}

// Calls the callback; a bitmap it accepted is no longer the decoder's.
void CallCallback(SubtParseCtx *ctx, SubtDisplayInfo *info, const char *step) {
  SUBDEC_LOG(SUBDEC_LOG_TRACE, step, "call pfnCallback ");
  if (ctx->pfnCallback(ctx->pCallbackArg, info) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, step, "failed to callback function");
    return;
  }
  if (info->pu8Data != nullptr) {
    ctx->pu8ShowBuffer = nullptr;
    ctx->u32ShowBufferLen = 0;
  }
}

int32_t SubtParseDisplayEndLayout(SubtParseCtx *ctx, const Layout &lay, SubtDisplayInfo *info) {
  constexpr const char *kStep = "SubtParseDisplayEndLayout";
  if (static_cast<uint64_t>(lay.u32Width) * lay.u32Height > info->u32DataLen) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "length not match, [%hu][%hu] != [%u]",
               static_cast<unsigned short>(lay.u32Width),
               static_cast<unsigned short>(lay.u32Height), info->u32DataLen);
    SUBDEC_DBG(kDisplay, "SubtParseDisplayEndLayout failed", -1);
    return -1;
  }
  CallCallback(ctx, info, kStep);
  return 0;
}

void SubtDataNoShowRegion(SubtParseCtx *ctx, SubtDisplayInfo *info) {
  constexpr const char *kStep = "SubtDataNoShowRegion";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "no show region !");
  if (ctx->u32PageState > 1) return;
  info->u16X = 0;
  info->u16Y = 0;
  info->u16Width = 0;
  info->u16Height = 0;
  info->pu8Palette = ctx->astClut[0].au8Clut8;
  info->u8BitDepth = 8;
  info->u16PaletteItem = 256;
  info->u32Duration = ctx->u8PageTimeOut * 1000u;
  info->u32DataLen = 0;
  info->pu8Data = nullptr;
  CallCallback(ctx, info, kStep);
}

}  // namespace

int32_t SubtDataParseDisplay(SubtParseCtx *ctx) {
  // Zeroed here as well: a refused fill below must not leave stack bytes in
  // fields that only some paths set.
  SubtDisplayInfo info = {};
  SUBDEC_MEMSET_S(kDisplay, &info, sizeof(info), 0, sizeof(info));
  if (ctx->pstShowRegion == nullptr || ctx->pstShowRegion->next == nullptr) {
    SubtDataNoShowRegion(ctx, &info);
    return 0;
  }
  const SubtShowRegion *first = ctx->pstShowRegion;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "INFO:pstShowRegion = 0x%x, pstNextRegion = 0x%x ",
             PtrBits(first), PtrBits(first->next));
  info.u16X = first->x;
  info.u16Y = first->y;
  SubtCommixClut(ctx, &info.pu8Palette, &info.u16PaletteItem);
  info.u8BitDepth = 8;
  info.u32Duration = ctx->u8PageTimeOut * 1000u;

  Layout lay = {};
  if (SubtDataParseCountRegionSize(*ctx, &lay) != 0) {
    SUBDEC_DBG(kDisplay, "failed to SUBT_DataParse_CountRegionSize!!!", -1);
    return -1;
  }
  const uint64_t size = (static_cast<uint64_t>(lay.u32Width) * lay.u32Height + 3u) & ~3ull;
  // A height past 65535 would wrap the 16-bit field and the picture would
  // come with a bitmap but a height of 0: refused as too large.
  if (size > SUBT_SHOW_BUFFER_MAX || lay.u32Height > 0xFFFFu) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kDisplay, "over the max size:%d",
               static_cast<int>(SUBT_SHOW_BUFFER_MAX));
    return -1;
  }
  lay.u32Size = static_cast<uint32_t>(size);
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "data size = %u, show buffer len = %u ", lay.u32Size,
             ctx->u32ShowBufferLen);
  if (lay.u32Size > ctx->u32ShowBufferLen) {
    free(ctx->pu8ShowBuffer);
    ctx->pu8ShowBuffer = nullptr;
    ctx->u32ShowBufferLen = 0;
    ctx->pu8ShowBuffer = static_cast<uint8_t *>(PlayerMallocZ(lay.u32Size));
    if (ctx->pu8ShowBuffer == nullptr) {
      SUBDEC_DBG(kDisplay, "Malloc failure!!!", -1);
      return -1;
    }
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "malloc size = %u, ptr = 0x%x ", lay.u32Size,
               PtrBits(ctx->pu8ShowBuffer));
    ctx->u32ShowBufferLen = lay.u32Size;
    // Zeroed by PlayerMallocZ: the trace line stays, the second clear goes.
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "memset size = %u, ptr = 0x%x ", lay.u32Size,
               PtrBits(ctx->pu8ShowBuffer));
  }
  if (SubtParseDisplayStartLayout(ctx, lay, &info) != 0) return -1;
  return SubtParseDisplayEndLayout(ctx, lay, &info);
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
