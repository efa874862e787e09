// Page composition: time-out, state, the region list, and the page reset.
// Every call starts from an empty context, so the reset runs for every page:
// skipping it (same version as the stored one) would leave the CLUT records
// all zero, as no earlier payload of this call can have filled them.
#include "dvb/decoder.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

void SubtParseParsePageSegment(SubtParseCtx *ctx, const SubtSegment &seg, SubtPageRegion *pages,
                               uint8_t *pu8Num) {
  constexpr const char *kStep = "SubtParseParsePageSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "segment data = 0x%x, len = %u ", PtrBits(seg.pu8Data),
             static_cast<unsigned int>(seg.u16Len));
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SUBT_Parse_ParsePageSegment ");
  ByteReader fields = SegReaderAt(seg, 0);
  const core::PageHeader head = core::ReadPageHeader(&fields);  // flags 0 when 1 byte long
  ctx->u8PageTimeOut = static_cast<uint8_t>(head.u8TimeOut == 0 ? 5 : head.u8TimeOut);
  ctx->u8PageVersion = head.u8Version;
  ctx->u32PageState = head.u8State;

  // A segment shorter than 2 bytes has no room for any region entry.
  uint32_t n = seg.u16Len >= 2 ? (seg.u16Len - 2u) / 6u : 0u;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep,
             "Data length is %u, which should have %d region in that page.",
             static_cast<unsigned int>(seg.u16Len), static_cast<int>(n));
  if (n > SUBT_REGION_NUM_IN_PAGE_MAX) n = SUBT_REGION_NUM_IN_PAGE_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    const core::PageEntryFields entry = core::ReadPageEntry(&fields);  // entries follow in turn
    pages[i].u8RegionId = entry.u8RegionId;
    pages[i].u16X = entry.u16X;
    pages[i].u16Y = entry.u16Y;
  }
  *pu8Num = static_cast<uint8_t>(n);
}

void SubtToParsePageSegment(SubtParseCtx *ctx, const SubtSegment &seg, SubtPageRegion *pages,
                            uint8_t *pu8Num) {
  constexpr const char *kStep = "SubtToParsePageSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtToParsePageSegment ");
  SubtParseParsePageSegment(ctx, seg, pages, pu8Num);
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "show region = 0x%x ", PtrBits(ctx->pstShowRegion));

  if (ctx->u32PageState == 0 && *pu8Num != 0) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "update the region which are changed to show");
  }
  if (ctx->pstShowRegion != nullptr) ctx->pstShowRegion->next = nullptr;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "have %hhu region in page", *pu8Num);
  SubtResetClut(ctx);
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
