// Segment framing: the payload's segments are filed into the context's slots
// in place (nothing is copied), then the decoding steps run in order.
#include "dvb/decoder.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

bool IsAcceptedType(uint8_t type) { return (type >= 0x10 && type <= 0x15) || type == 0x80; }

}  // namespace

void SubtParseSyncByte(SubtParseCtx *ctx, const uint8_t *pu8Data, uint32_t u32Len) {
  constexpr const char *kStep = "SubtParseSyncByte";
  ByteReader in = MakeReader(pu8Data, u32Len);  // in.pos: where the next segment starts
  SubtSegment *slot = &ctx->astSegment[0];
  while (!ReaderAtEnd(in)) {
    const uint8_t sync = static_cast<uint8_t>(ReaderByteAt(&in, in.pos));
    if (sync == 0xFF) return;  // end of PES data field
    if (sync != 0x0F) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "0x%x is not sync_byte", static_cast<unsigned int>(sync));
      return;
    }
    const uint32_t left = ReaderLeft(in);
    if (left >= 2) slot->u8Type = static_cast<uint8_t>(ReaderByteAt(&in, in.pos + 1));
    if (left < 6) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "Subtitle segment is wrong, throw it!!!");
      slot->u16Len = 0;
      return;
    }
    const uint16_t len = static_cast<uint16_t>(ReaderBe16At(&in, in.pos + 4));
    slot->u16Len = len;
    // A segment must leave at least one byte after it (normally the 0xFF
    // marker); compared before adding so the offset cannot wrap.
    if (len >= left - 6) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "Subtitle segment is wrong, throw it!!!");
      slot->u16Len = 0;
      return;
    }
    const uint8_t *data = ReadSpan(&in, 6u + len);  // header and payload: checked above
    // ReadSpan has moved the reader past the segment.
    if (IsAcceptedType(slot->u8Type)) {
      slot->pu8Data = data + 6;
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "valid segment");
      slot = slot->pstNext;
      if (slot == nullptr) return;  // all slots taken
    } else {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "invalid segment");
      slot->u8Type = 0;
      slot->u16Len = 0;
      slot->pu8Data = nullptr;
    }
  }
}

int32_t SubtParseParseSegment(SubtParseCtx *ctx) {
  constexpr const char *kStep = "SubtParseParseSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtParseParseSegment ");
  SubtPageRegion pages[SUBT_REGION_NUM_IN_PAGE_MAX] = {};
  uint8_t num = 0;

  if (SubtParseFindAndParseDisplayDefinition(ctx) != 0) {
    SUBDEC_DBG(kStep, "", -1);
    return -1;
  }

  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtParseFindPageSegment ");
  SubtSegment *page = nullptr;
  for (SubtSegment *s = &ctx->astSegment[0]; s != nullptr; s = s->pstNext) {
    if (s->u8Type == SUBT_SEG_PAGE && s->u16Len != 0) {
      page = s;
      break;
    }
  }
  if (page == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "not page segment in pes data...");
    return -1;
  }
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "find page segment success ");

  SubtToParsePageSegment(ctx, *page, pages, &num);
  if (SubtParseFindAndParseSegment(ctx, page, pages, num) != 0) {
    SUBDEC_DBG(kStep, "", -1);
    return -1;
  }

  if (ctx->pfnCallback != nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SUBT_DataParse_Display");
    if (SubtDataParseDisplay(ctx) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_DataParse_Display...");
    }
  }
  return 0;
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
