// Show regions: one header plus pixel memory per region with objects, laid
// out back to back in the region buffer. All placement is checked as offsets
// from the buffer's start, so no pointer is formed outside it.
#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

// Works only while SUBT_REGION_ALIGN is a power of two. With an alignment of 8, 13 becomes 16 and
// 16 stays 16.
uintptr_t AlignUp(uintptr_t v) { return (v + SUBT_REGION_ALIGN - 1) & ~(SUBT_REGION_ALIGN - 1); }

// A pixel takes one byte whatever the region's depth.
uint32_t PixelBytes(const SubtShowRegion &show) {
  return static_cast<uint32_t>(show.width) * show.heigth;
}

}  // namespace

// Null comes back only when pstShowRegion is null, so the first header must be in place before
// regions are created.
SubtShowRegion *SubtLastShowRegion(const SubtParseCtx &ctx) {
  SubtShowRegion *last = ctx.pstShowRegion;
  while (last != nullptr && last->next != nullptr) last = last->next;
  return last;
}

// Derived from the header's address and not read from showData, which a character object moves to
// its codes.
uint8_t *SubtPixelMemory(SubtShowRegion *show) {
  return reinterpret_cast<uint8_t *>(AlignUp(reinterpret_cast<uintptr_t>(show + 1)));
}

void InitSubLastRegion(SubtParseCtx *ctx, SubtShowRegion *last, const SubtRegion &region,
                       const SubtPageRegion &page) {
  constexpr const char *kStep = "InitSubLastRegion";
  last->regionId = region.u8RegionId;
  last->x = page.u16X;
  last->y = page.u16Y;
  last->width = region.u16Width;
  last->heigth = region.u16Height;
  last->depth = region.u8Depth;
  last->clutId = region.u8ClutId;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "reginondepth = %hhu ", last->depth);
  // The palette pointers refer into the context, so a show region must not be used after it is
  // gone. Depths other than 2 and 4, including 0 for an unknown depth code, get the 256-entry
  // table.
  SubtClut &defaults = ctx->astClut[0];
  if (last->depth == 2) {
    last->paletteNum = 4;
    last->palette = defaults.au8Clut2;
  } else if (last->depth == 4) {
    last->paletteNum = 16;
    last->palette = defaults.au8Clut4;
  } else {
    last->paletteNum = 256;
    last->palette = defaults.au8Clut8;
  }
  last->showData = SubtPixelMemory(last);
}

int32_t SubtParseCreateShowRegion(SubtParseCtx *ctx, const SubtRegion &region,
                                  const SubtPageRegion &page) {
  constexpr const char *kStep = "SubtParseCreateShowRegion";
  SubtShowRegion *last = SubtLastShowRegion(*ctx);
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "pstLastRegion = 0x%x ", PtrBits(last));

  // The last header always lies inside the buffer; its pixel memory may not.
  const uintptr_t base = reinterpret_cast<uintptr_t>(ctx->pu8RegionBuffer);
  const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(last + 1)) - base;
  // Rounded up to a multiple of 4: 101 x 3 is 303 and becomes 304. Below, start is compared first
  // so that the subtraction cannot wrap.
  const uint32_t bytes = (static_cast<uint32_t>(region.u16Width) * region.u16Height + 3u) & ~3u;
  if (start > ctx->u32RegionBufferLen || bytes > ctx->u32RegionBufferLen - start) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "Region show buffer is not enough!!!!!");
    return -1;
  }
  InitSubLastRegion(ctx, last, region, page);
  SUBDEC_MEMSET_S(kStep, last->showData, ctx->u32RegionBufferLen - start,
                  region.u8FillFlag != 0 ? region.u8PixelCode : 0, bytes);
  // Character objects place their codes by this length and add to it, so it must be 0 before the
  // first one.
  last->charLen = 0;
  last->next = nullptr;
  return 0;
}

int32_t SubtParseSetNextRegionAddr(SubtParseCtx *ctx) {
  SUBDEC_LOG(SUBDEC_LOG_TRACE, "SubtParseFindAndParseSegment", "call SUBT_Parse_ParseSegment");
  constexpr const char *kStep = "SubtParseSetNextRegionAddr";
  SubtShowRegion *last = SubtLastShowRegion(*ctx);
  const uintptr_t base = reinterpret_cast<uintptr_t>(ctx->pu8RegionBuffer);
  const uintptr_t used =
      AlignUp(reinterpret_cast<uintptr_t>(last->showData) + PixelBytes(*last)) - base;
  // Room for one more header is required even after the page's last region; without it the page
  // fails although its pixels fitted.
  if (used > ctx->u32RegionBufferLen || sizeof(SubtShowRegion) > ctx->u32RegionBufferLen - used) {
    last->next = nullptr;
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep,
               "Region buffer is not enough, Used size is = %x, Max size is %x!",
               static_cast<unsigned int>(used), ctx->u32RegionBufferLen);
    return -1;
  }
  SubtShowRegion *next = reinterpret_cast<SubtShowRegion *>(ctx->pu8RegionBuffer + used);
  // From here on SubtLastShowRegion returns the new header, so the finished region can no longer
  // be reached that way.
  last->next = next;
  SUBDEC_MEMSET_S(kStep, next, sizeof(SubtShowRegion), 0, sizeof(SubtShowRegion));
  next->next = nullptr;
  return 0;
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
