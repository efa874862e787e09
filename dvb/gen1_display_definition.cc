// Display definition and the region buffer it sizes. A new context always
// ends up with the large buffer: the size rule compares with the old length.
#include <stdlib.h>

#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

// Reads the display size, if the payload carries one, and sets up the region buffer with
// pstShowRegion at its start. The search clears the stored size, walks the segment slots for a
// display definition, and either parses it or asks for the small buffer; both ways end in
// RegionBufferReAlloc. A replaced buffer takes its show regions with it, so this has to run before
// regions are built.
int32_t RegionBufferReAlloc(SubtParseCtx *ctx, uint32_t u32Size) {
  constexpr const char *kStep = "RegionBufferReAlloc";
  if (u32Size == ctx->u32RegionBufferLen) return 0;
  free(ctx->pu8RegionBuffer);
  ctx->pu8RegionBuffer = nullptr;
  // The request only picks a direction: a current length above it gives the small buffer,
  // otherwise the large one. From length 0, a request for 204800 tests 0 > 204800, which is false,
  // and yields 614400.
  ctx->u32RegionBufferLen =
      ctx->u32RegionBufferLen > u32Size ? SUBT_REGION_BUFFER_SMALL : SUBT_REGION_BUFFER_LARGE;
  ctx->pu8RegionBuffer = static_cast<uint8_t *>(PlayerMallocZ(ctx->u32RegionBufferLen));
  if (ctx->pu8RegionBuffer == nullptr) {
    // Cleared together with the buffer, so no later request matches a stale length and no pointer
    // into the freed block remains.
    ctx->u32RegionBufferLen = 0;
    ctx->pstShowRegion = nullptr;
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "not enough memory...");
    return -1;
  }
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "malloc region buffer = %p, len = %u ",
             static_cast<void *>(ctx->pu8RegionBuffer), ctx->u32RegionBufferLen);
  // Zeroed by PlayerMallocZ already: clearing its 614,400 bytes again would
  // cost a pass over the whole block on every call and change nothing.
  ctx->pstShowRegion = reinterpret_cast<SubtShowRegion *>(ctx->pu8RegionBuffer);
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "show region = 0x%x ", PtrBits(ctx->pstShowRegion));
  return 0;
}

int32_t SubtParseParseDisplayDefinition(SubtParseCtx *ctx, const SubtSegment &seg) {
  constexpr const char *kStep = "SubtParseParseDisplayDefinition";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "segment length = %u ",
             static_cast<unsigned int>(seg.u16Len));
  if (seg.u16Len != 5 && seg.u16Len != 13) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "segment length is invalid...");
    return -1;
  }
  ctx->stDisplayDef.u16DisplayWidth = static_cast<uint16_t>(SegBe16(seg, 1));
  ctx->stDisplayDef.u16DisplayHeight = static_cast<uint16_t>(SegBe16(seg, 3));
  // The coded width is one less than the real one: 720 pixels arrive as 719 and request the small
  // buffer, 1920 as 1919 and request the large.
  const uint32_t size =
      ctx->stDisplayDef.u16DisplayWidth > 720 ? SUBT_REGION_BUFFER_LARGE : SUBT_REGION_BUFFER_SMALL;
  if (RegionBufferReAlloc(ctx, size) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to _RegionBuffer_ReAlloc...");
    return -1;
  }
  return 0;
}

int32_t SubtParseFindAndParseDisplayDefinition(SubtParseCtx *ctx) {
  constexpr const char *kStep = "SubtParseFindAndParseDisplayDefinition";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtParseFindAndParseDisplayDefinition ");
  if (ctx->astSegment[0].u16Len == 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "no segment...");
    return -1;
  }
  // Both fields at 0 make SetDisplaySize fall back to 720 x 560 when no definition is found.
  SUBDEC_MEMSET_S(kStep, &ctx->stDisplayDef, sizeof(ctx->stDisplayDef), 0,
                  sizeof(ctx->stDisplayDef));

  const SubtSegment *found = nullptr;
  for (const SubtSegment *s = &ctx->astSegment[0]; s != nullptr; s = s->pstNext) {
    if (s->u8Type == SUBT_SEG_DISPLAY && s->u16Len != 0) {
      found = s;
      break;
    }
  }
  if (found == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "find display definition segment fail ");
    if (RegionBufferReAlloc(ctx, SUBT_REGION_BUFFER_SMALL) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to _RegionBuffer_ReAlloc...");
      return -1;
    }
    return 0;
  }
  if (SubtParseParseDisplayDefinition(ctx, *found) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_Parse_ParseDisplayDefinition...");
    return -1;
  }
  return 0;
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
