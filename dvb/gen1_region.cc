// Region composition segments and the per-region loop of the page.
#include "dvb/decoder.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

// The caller restarts this at the page segment for each region, so region segments need not follow
// the order of the page's list.
SubtSegment *FindRegionSegment(SubtSegment *from, uint8_t id) {
  for (SubtSegment *s = from; s != nullptr && s->pu8Data != nullptr; s = s->pstNext) {
    if (s->u8Type == SUBT_SEG_REGION && s->u16Len != 0 && SegByte(*s, 0) == id) return s;
  }
  return nullptr;
}

}  // namespace

// Appends the object entries behind the 10-byte region header to the region, whose u8ObjNum must
// be 0 on entry. It may also narrow the region and move the page position, so it has to run before
// SubtParseCreateShowRegion takes the size.
void SubSetRegionObject(const SubtParseCtx &ctx, const SubtSegment &seg, SubtRegion *region,
                        SubtPageRegion *page) {
  constexpr const char *kStep = "SubSetRegionObject";
  uint32_t pos = 10;
  uint32_t remaining = seg.u16Len - 10u;  // the caller checked u16Len >= 16
  uint32_t first = 0;
  bool cropped = false;
  do {
    SubtRegionObject &obj = region->astObject[region->u8ObjNum];
    ByteReader entry = SegReaderAt(seg, pos);
    const core::ObjectRefFields ref = core::ReadObjectRef(&entry);
    obj.u16ObjectId = ref.u16Id;
    obj.u32ObjectType = ref.u8Type;
    uint32_t x = ref.u16X;
    obj.u16Y = ref.u16Y;
    obj.u16ClipX = 0;

    // Normal case: the region starts at its first object. Once cropped it
    // stays so; an object left of the new edge loses its left part.
    if (ctx.u32PageState == 0) {
      // With page X 50, width 720 and objects at 100, 60 and 300, the first object gives width
      // 620, page X 150 and its own X 0. The second lies 40 left of the new edge, so it gets clip
      // 40 and X 0. The third gets X 200.
      if (!cropped) {
        region->u16Width = static_cast<uint16_t>(region->u16Width > x ? region->u16Width - x : 0);
        const uint32_t moved = page->u16X + x;
        page->u16X = static_cast<uint16_t>(moved > 0xFFFFu ? 0xFFFFu : moved);
        first = x;
        x = 0;
        cropped = true;
      } else if (x >= first) {
        x -= first;
      } else {
        obj.u16ClipX = static_cast<uint16_t>(first - x);
        x = 0;
      }
    }
    obj.u16X = static_cast<uint16_t>(x);

    obj.u8FgPixelCode = 0;
    obj.u8BgPixelCode = 0;
    // These two types carry two more bytes, so their entries take 8 bytes instead of 6.
    if (obj.u32ObjectType == 1 || obj.u32ObjectType == 2) {
      if (remaining < 8) {
        // The two pixel-code bytes are missing: they stay 0.
        SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "data length invalid ");
        // Ends the loop, but the object is still counted below.
        remaining = 0;
      } else {
        obj.u8FgPixelCode = ref.u8Fg;
        obj.u8BgPixelCode = ref.u8Bg;
        remaining -= 8;
        pos += 8;
      }
    } else {
      remaining -= 6;
      pos += 6;
    }

    ++region->u8ObjNum;
    // Tested right after the increment, so the index at the top of the loop stays inside
    // astObject.
    if (region->u8ObjNum == SUBT_OBJ_NUM_IN_REGN_MAX) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "SUBT_object_is_over the SUBT_OBJ_NUM_IN_REGN_MAX!!");
      break;
    }
  } while (remaining >= 6);
}

void SubtParseParseRegionSegment(const SubtParseCtx &ctx, const SubtSegment &seg,
                                 SubtRegion *region, SubtPageRegion *page) {
  constexpr const char *kStep = "SubtParseParseRegionSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "segment data = 0x%x, len = %d > 10? ", PtrBits(seg.pu8Data),
             static_cast<int>(seg.u16Len));
  ByteReader fields = SegReaderAt(seg, 0);
  const core::RegionHeader head = core::ReadRegionHeader(&fields);
  region->u8RegionId = head.u8Id;
  region->u8FillFlag = head.bFill ? 1 : 0;
  // The two limits cap a region's pixel memory at 1920 x 1080 = 2073600 bytes.
  region->u16Width = static_cast<uint16_t>(head.u16Width > 1920 ? 1920 : head.u16Width);
  region->u16Height = static_cast<uint16_t>(head.u16Height > 1080 ? 1080 : head.u16Height);
  const uint32_t depthCode = head.u8DepthCode;
  region->u8ClutId = head.u8ClutId;
  switch (depthCode) {
    case 1:
      region->u8Depth = 2;
      region->u8PixelCode = head.u8Code2;
      break;
    case 2:
      region->u8Depth = 4;
      region->u8PixelCode = head.u8Code4;
      break;
    case 3:
      region->u8Depth = 8;
      region->u8PixelCode = head.u8Code8;
      break;
    default:
      // No pixel code of its own: a fill paints 0, not a value left over
      // from another region.
      region->u8Depth = 0;
      region->u8PixelCode = 0;
      break;
  }
  // The caller reuses one region for the whole page, so the count from the previous one must go
  // before entries are appended.
  region->u8ObjNum = 0;
  // 16 is the header's 10 bytes plus the smallest entry of 6. A shorter segment leaves u8ObjNum 0,
  // and the caller skips the region.
  if (seg.u16Len >= 16) SubSetRegionObject(ctx, seg, region, page);
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "have %hhu objects in region ", region->u8ObjNum);
}

// Creating the show region, decoding the CLUT and objects, and appending the next header all act
// on the last show region of the chain. Their order is therefore fixed: a header appended too
// early would receive the objects.
int32_t SubtParseFindAndParseSegment(SubtParseCtx *ctx, SubtSegment *pstPageSeg,
                                     SubtPageRegion *pages, uint8_t u8Num) {
  constexpr const char *kStep = "SubtParseFindAndParseSegment";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "call SubtParseFindAndParseSegment ");
  SubtRegion region = {};
  for (uint8_t i = 0; i < u8Num; ++i) {
    SubtPageRegion &page = pages[i];
    SubtSegment *seg = FindRegionSegment(pstPageSeg, page.u8RegionId);
    if (seg == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "region[%hhu] data haved be lost...", i);
      continue;
    }
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "find region segment, call SUBT_Parse_ParseRegionSegment ");
    SubtParseParseRegionSegment(*ctx, *seg, &region, &page);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "region info: [%hhu] [%hu %hu %hu %hu] ", region.u8RegionId,
               page.u16X, page.u16Y, region.u16Width, region.u16Height);
    // Skipped before a show region is created, so the unused last header serves the next region in
    // the list.
    if (region.u8ObjNum == 0) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "no object in region[%hhu]", region.u8RegionId);
      continue;
    }
    if (SubtParseCreateShowRegion(ctx, region, page) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to parse region segment or create show region");
      return -1;
    }
    if (SubtParseFindAndParseClutObject(ctx, pstPageSeg, region) != 0) return -1;
    if (SubtParseSetNextRegionAddr(ctx) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_Parse_SetNextRegionAddr...");
      return -1;
    }
  }
  return 0;
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
