// DvbsubtDecode: one payload through a fresh context. The context, the region
// buffer and (unless the callback took it) the bitmap die with the call.
#include <stdlib.h>

#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace {
constexpr const char *kStep = "DvbsubtDecode";

void ReleaseContext(subdec::dvb::SubtParseCtx *ctx) {
  free(ctx->pu8RegionBuffer);
  ctx->pu8RegionBuffer = nullptr;
  free(ctx->pu8ShowBuffer);
  ctx->pu8ShowBuffer = nullptr;
  free(ctx);
}
}  // namespace

SUBDEC_API int32_t DvbsubtDecode(const uint8_t *pu8Data, uint32_t u32Len, void *pArg) {
  using namespace subdec::dvb;
  auto *ctx = static_cast<SubtParseCtx *>(PlayerMallocZ(sizeof(SubtParseCtx)));
  // PlayerMallocZ hands the context over zeroed: no second clear.
  if (ctx == nullptr) return -1;

  ctx->pfnCallback = DvbsubtCallback;
  for (uint32_t i = 0; i < SUBT_SEGMENT_NUM_MAX; ++i) {
    ctx->astSegment[i].u16Len = 0;
    ctx->astSegment[i].pstNext = i + 1 < SUBT_SEGMENT_NUM_MAX ? &ctx->astSegment[i + 1] : nullptr;
  }
  ctx->pu8RegionBuffer = nullptr;
  ctx->u32RegionBufferLen = 0;
  ctx->pu8ShowBuffer = nullptr;
  ctx->u32ShowBufferLen = 0;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call DvbsubtDecode ");

  // A null payload has nothing to read: framed as an empty one.
  SubtParseSyncByte(ctx, pu8Data, pu8Data == nullptr ? 0 : u32Len);
  ctx->pCallbackArg = pArg;

  const int32_t result = SubtParseParseSegment(ctx);
  ReleaseContext(ctx);
  if (result != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_Parse_ParseSegment....\n");
    return -1;
  }
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
