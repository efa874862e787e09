// Object data segments of one region: pixel-coded objects through the pixel
// decoder, field by field; character-coded objects stored as their codes.
#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

// Searches from *cursor (included) for the object's segment. Objects are
// found only in the order of the region's list: the cursor stays on a match.
SubtSegment *FindObjectSegment(SubtSegment **cursor, uint16_t id) {
  SubtSegment *s = *cursor;
  while (s != nullptr && s->pu8Data != nullptr) {
    if (s->u8Type == SUBT_SEG_OBJECT && s->u16Len != 0 && SegBe16(*s, 0) == id) {
      *cursor = s;
      return s;
    }
    s = s->pstNext;
  }
  *cursor = s;  // null at the chain's end, else the first empty slot
  // The cursor now stands where no later search can match, so the objects that follow in the
  // region's list are not found either.
  return nullptr;
}

// Keeps no cursor, so the CLUT segment may stand before or after the region's objects. The first
// one with the id wins.
SubtSegment *FindClutSegment(SubtSegment *from, uint8_t id) {
  for (SubtSegment *s = from; s != nullptr && s->pu8Data != nullptr; s = s->pstNext) {
    if (s->u8Type == SUBT_SEG_CLUT && s->u16Len != 0 && SegByte(*s, 0) == id) return s;
  }
  return nullptr;
}

int32_t SubCheckValidBeforeParseDecodingPixels(const SubtSegment &seg) {
  // Three bytes of id and flags and two 2-byte block lengths must be followed by both blocks. With
  // u16Len 27, blocks of 12 and 8 pass (24 <= 24), 12 and 9 do not (25). Testing u16Len > 6 first
  // ensures that the length fields exist and that u16Len - 3 cannot wrap.
  if (seg.u16Len > 6 && SegBe16(seg, 3) + SegBe16(seg, 5) + 4u <= seg.u16Len - 3u) return 0;
  SUBDEC_DBG("SubCheckValidBeforeParseDecodingPixels", "ERROR! Segment is too small!", -1);
  return -1;
}

SubtPixelCtx FieldContext(const SubtShowRegion &show, const SubtRegionObject &obj,
                          uint16_t startLine) {
  SubtPixelCtx px = {};
  px.u8Depth = show.depth;
  px.u16RegionWidth = show.width;
  px.u16RegionHeight = show.heigth;
  px.pu8RegionBuf = show.showData;
  px.u16StartLine = startLine;
  px.u16StartX = obj.u16X;
  px.u16ClipX = obj.u16ClipX;
  const uintptr_t at = static_cast<uintptr_t>(show.width) * startLine + obj.u16X;
  px.pu8Write = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(show.showData) + at);
  return px;
}

}  // namespace

int32_t SubtParseDecodingPixels(SubtParseCtx *ctx, const SubtSegment &seg,
                                const SubtRegionObject &obj) {
  constexpr const char *kStep = "SubtParseDecodingPixels";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, "SubtParseParseObjectSegment", "pu8Src = 0x%x, len = %u ",
             PtrBits(seg.pu8Data + (seg.u16Len > 3 ? 3 : seg.u16Len)),
             static_cast<unsigned int>(seg.u16Len > 3 ? seg.u16Len - 3 : 0));
  if (SubCheckValidBeforeParseDecodingPixels(seg) != 0) {
    SUBDEC_DBG(kStep, "SubCheckValidBeforeParseDecodingPixels failed ", -1);
    return -1;
  }
  const uint16_t top = static_cast<uint16_t>(SegBe16(seg, 3));
  const uint16_t bottom = static_cast<uint16_t>(SegBe16(seg, 5));

  SubtShowRegion *show = SubtLastShowRegion(*ctx);
  // A character object decoded earlier in the same region has moved showData to its codes, so it
  // is set back before FieldContext copies it.
  show->showData = SubtPixelMemory(show);
  const uint16_t startLine = static_cast<uint16_t>(obj.u16Y + (obj.u16Y & 1u));
  SubtPixelCtx topField = FieldContext(*show, obj, startLine);
  SubtPixelCtx bottomField = FieldContext(*show, obj, static_cast<uint16_t>(startLine + 1));
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "Block len = %hu, u16BottomFieldLen = %hu ", top, bottom);

  SubtParsePixelBlockDecode(seg.pu8Data + 7, &topField, top);
  if (bottom != 0) {
    SubtParsePixelBlockDecode(seg.pu8Data + 7 + top, &bottomField, bottom);
    return 0;
  }
  // No bottom field: every odd line repeats the line above it.
  const uint32_t width = show->width;
  const uint32_t memory = width * show->heigth;
  for (uint32_t r = 1; r < show->heigth; r += 2) {
    SUBDEC_MEMCPY_S(kStep, show->showData + r * width, memory - r * width,
                    show->showData + (r - 1) * width, width);
  }
  return 0;
}

int32_t SubtParseDecodingCharacter(SubtParseCtx *ctx, const SubtSegment &seg,
                                   const SubtRegionObject &obj) {
  constexpr const char *kStep = "SubtParseDecodingCharacter";
  SubtShowRegion *show = SubtLastShowRegion(*ctx);
  const uint32_t n = SegByte(seg, 3);
  const uintptr_t base = reinterpret_cast<uintptr_t>(ctx->pu8RegionBuffer);
  // The codes go behind those of earlier objects, at charLen rounded up to a multiple of 4 (6
  // gives 8). This is an offset from the buffer's start, and the first test below keeps the
  // subtraction in the second from wrapping.
  const uintptr_t at = reinterpret_cast<uintptr_t>(SubtPixelMemory(show)) - base +
                       ((static_cast<uint32_t>(show->charLen) + 3u) & ~3u);
  if (at > ctx->u32RegionBufferLen || 2 * n > ctx->u32RegionBufferLen - at) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "character object buffer is full!!!");
    return -1;
  }
  show->showData = ctx->pu8RegionBuffer + at;
  // Only the codes the segment really holds are copied.
  const uint32_t have = seg.u16Len > 4 ? seg.u16Len - 4u : 0u;
  // A count of 10 asks for 20 bytes; with u16Len 14 only 10 follow the 4-byte head, so 10 are
  // copied.
  const uint32_t copy = 2 * n < have ? 2 * n : have;
  if (copy != 0) {
    SUBDEC_MEMCPY_S(kStep, show->showData, ctx->u32RegionBufferLen - at, seg.pu8Data + 4, copy);
  }
  show->fgPixelCode = obj.u8FgPixelCode;
  show->bgPixelCode = obj.u8BgPixelCode;
  show->charLen = static_cast<uint16_t>(show->charLen + 2 * n);
  return 0;
}

int32_t SubtParseParseObjectSegment(SubtParseCtx *ctx, const SubtSegment &seg,
                                    const SubtRegionObject &obj) {
  constexpr const char *kStep = "SubtParseParseObjectSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "segment = 0x%x, len = %u ", PtrBits(seg.pu8Data),
             static_cast<unsigned int>(seg.u16Len));
  // Bits 2 and 3 of the third byte select the coding: 0x04 gives 1, characters. Values 2 and 3
  // fail, and that -1 travels up to SubtParseParseSegment, which then returns before the display
  // step.
  switch ((SegByte(seg, 2) >> 2) & 3u) {
    case 0:
      return SubtParseDecodingPixels(ctx, seg, obj);
    case 1:
      return SubtParseDecodingCharacter(ctx, seg, obj);
    default:
      return -1;
  }
}

int32_t SubtParseFindAndParseClutObject(SubtParseCtx *ctx, SubtSegment *pstPageSeg,
                                        const SubtRegion &region) {
  constexpr const char *kStep = "SubtParseFindAndParseClutObject";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtParseFindAndParseClutObject ");
  // A missing CLUT segment is no error: the region keeps the palette set by InitSubLastRegion.
  SubtSegment *clut = FindClutSegment(pstPageSeg, region.u8ClutId);
  if (clut != nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "find clut segment success ");
    SubtParseParseClutSegment(ctx, *clut);
  }

  SubtSegment *cursor = pstPageSeg;
  for (uint32_t i = 0; i < region.u8ObjNum; ++i) {
    if (cursor == nullptr) continue;
    const SubtRegionObject &obj = region.astObject[i];
    SubtSegment *seg = FindObjectSegment(&cursor, obj.u16ObjectId);
    // An object without a segment is skipped and the region still succeeds; only a segment that
    // fails to decode ends the page.
    if (seg == nullptr) continue;
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "find object segment");
    if (SubtParseParseObjectSegment(ctx, *seg, obj) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_Parse_ParseObjectSegment...");
      SUBDEC_DBG("SubtParseFindAndParseSegment", "", -1);
      return -1;
    }
  }
  return 0;
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
