// The DVB decoder's working records and steps. Everything lives in one
// per-call context; show regions live back to back in one region buffer.
#ifndef SUBDEC_DVB_DECODER_H
#define SUBDEC_DVB_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include "dvb/core_format.h"
#include "subdec/dvb.h"

namespace subdec {
namespace dvb {

constexpr uint32_t SUBT_SEGMENT_NUM_MAX = 50;
constexpr uint32_t SUBT_CLUT_NUM_MAX = 10;
constexpr uint32_t SUBT_REGION_NUM_IN_PAGE_MAX = 10;
constexpr uint32_t SUBT_OBJ_NUM_IN_REGN_MAX = 50;

constexpr uint32_t SUBT_REGION_BUFFER_SMALL = 204800;
constexpr uint32_t SUBT_REGION_BUFFER_LARGE = 614400;
constexpr uint32_t SUBT_SHOW_BUFFER_MAX = 2073600;  // 1920 x 1080

constexpr uint8_t SUBT_SEG_PAGE = core::kSegPage;
constexpr uint8_t SUBT_SEG_REGION = core::kSegRegion;
constexpr uint8_t SUBT_SEG_CLUT = core::kSegClut;
constexpr uint8_t SUBT_SEG_OBJECT = core::kSegObject;
constexpr uint8_t SUBT_SEG_DISPLAY = core::kSegDisplay;

constexpr uint8_t SUBT_CLUT_FREE_VERSION = 0xFF;

struct SubtSegment {
  uint8_t u8Type;          // segment type byte
  uint16_t u16Len;         // segment length; 0 = no usable segment
  const uint8_t *pu8Data;  // first byte after the 6-byte header, in the payload
  SubtSegment *pstNext;    // next slot; null in the last
};

struct SubtClut {
  uint8_t u8ClutId;         // 0 in a free record
  uint8_t u8Version;        // version decoded into it; 0xFF = free
  uint8_t au8Clut2[4 * 4];  // 2-bit table
  uint8_t au8Clut4[16 * 4];
  uint8_t au8Clut8[256 * 4];
};

struct SubtDisplayDef {
  uint16_t u16DisplayWidth;   // as coded: width - 1; 0 without a display definition
  uint16_t u16DisplayHeight;  // as coded: height - 1
};

struct SubtPageRegion {
  uint8_t u8RegionId;
  uint16_t u16X;  // display position, moved right by the crop
  uint16_t u16Y;
};

struct SubtRegionObject {
  uint16_t u16ObjectId;
  uint32_t u32ObjectType;  // 0 to 3
  uint16_t u16X;           // position inside the (cropped) region
  uint16_t u16Y;
  uint8_t u8FgPixelCode;  // object types 1 and 2 only
  uint8_t u8BgPixelCode;
  uint16_t u16ClipX;  // pixels cut off each line: the object began left of the crop
};

struct SubtRegion {
  uint8_t u8RegionId;
  uint8_t u8FillFlag;
  uint16_t u16Width;   // at most 1920
  uint16_t u16Height;  // at most 1080
  uint8_t u8Depth;     // 2, 4, 8; 0 for an unknown depth code
  uint8_t u8ClutId;
  uint8_t u8PixelCode;  // fill value
  uint8_t u8ObjNum;
  SubtRegionObject astObject[SUBT_OBJ_NUM_IN_REGN_MAX];
};

struct SubtShowRegion {
  uint8_t regionId;
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t heigth;
  uint8_t depth;
  uint8_t clutId;
  uint16_t paletteNum;
  uint8_t *palette;
  uint8_t *showData;  // width x heigth bytes
  uint16_t charLen;
  uint8_t fgPixelCode;
  uint8_t bgPixelCode;
  SubtShowRegion *next;  // null in the last, empty, show region
};

// Show-region headers and pixel memory start on this boundary: 4 on the
// 32-bit target, the header's own alignment where pointers are wider.
constexpr uintptr_t SUBT_REGION_ALIGN = alignof(SubtShowRegion) > 4 ? alignof(SubtShowRegion) : 4;

struct SubtParseCtx {
  uint8_t u8PageTimeOut;
  uint8_t u8PageVersion;
  uint32_t u32PageState;  // 0 normal case, 1 acquisition point, 2 mode change
  SubtSegment astSegment[SUBT_SEGMENT_NUM_MAX];
  SubtClut astClut[SUBT_CLUT_NUM_MAX + 1];  // 0: defaults and merge table
  SubtShowRegion *pstShowRegion;
  SubtDisplayDef stDisplayDef;
  uint8_t *pu8RegionBuffer;
  uint32_t u32RegionBufferLen;
  uint8_t *pu8ShowBuffer;  // null once handed over to the caller
  uint32_t u32ShowBufferLen;
  DvbsubtCallbackFn pfnCallback;
  void *pCallbackArg;
};

struct SubtPixelCtx {
  uint8_t u8Depth;
  uint16_t u16RegionWidth;
  uint16_t u16RegionHeight;
  uint8_t *pu8RegionBuf;
  uint16_t u16StartLine;
  uint16_t u16StartX;
  uint8_t *pu8Write;
  uint16_t u16ClipX;    // pixels dropped at the start of every object line
  uint8_t u8Mode;       // SUBT_PIXEL_* flags; 0 for the first generation's rules
  uint32_t u32Dropped;  // out: pixels that fell outside the region (page handle only)
  // Optional (page handle): per region line, how far the object's writes on
  // it reached (pixels from the line's start, at most the width); the caller
  // zeroes the entries and reads u32Lines to know which it may find set.
  uint16_t *pu16LineEnd;
  uint32_t u32Lines;  // out: lines walked from u16StartLine (every other line)
  // Out (page handle): why the field ended before its data did, SUBT_STOP_*;
  // 0 when it ran to its end. u32StopAt: the field's byte where it stopped,
  // u8StopByte: the data type byte of SUBT_STOP_DATA_TYPE.
  uint8_t u8Stop;
  uint8_t u8StopByte;
  uint32_t u32StopAt;
};

// Why the page handle ends an object's field early: what was decoded before
// stays, nothing after it is drawn.
constexpr uint8_t SUBT_STOP_DATA_TYPE = 1;  // an unknown or reserved data type
constexpr uint8_t SUBT_STOP_CUT = 2;        // a code or table runs past the field's length
constexpr uint8_t SUBT_STOP_REGION = 3;     // a line runs past the region's right edge or bottom

// Notes the first reason the field stops; false, for the run that caused it.
inline bool SubtStopField(SubtPixelCtx *ctx, uint8_t why) {
  if (ctx->u8Stop == 0) ctx->u8Stop = why;
  return false;
}

// Pixel decoding rules of the page handle: runs past the right edge and lines
// below the region are dropped (counted, not logged), a code string goes on
// to its end, the line counter is not held by the region's height.
constexpr uint8_t SUBT_PIXEL_KEEP_PAGE = 0x01;
// The object's non-modifying colour flag: pixels of value 1 leave the region as it is.
constexpr uint8_t SUBT_PIXEL_NON_MODIFYING = 0x02;

// Positional reads of one segment, through the library's bounded reader: a
// byte at or past the segment's end reads 0 (the first generation's rule for
// short fields).
inline uint32_t SegByte(const SubtSegment &seg, uint32_t pos) {
  ByteReader r = MakeReader(seg.pu8Data, seg.u16Len);
  return ReaderByteAt(&r, pos);
}
// The segment as a bounded reader at pos, for the format core's readers
// (the first generation reads what they find past the end as 0).
inline ByteReader SegReaderAt(const SubtSegment &seg, uint32_t pos) {
  ByteReader r = MakeReader(seg.pu8Data, seg.u16Len);
  ReaderSkip(&r, pos);
  return r;
}
inline uint32_t SegBe16(const SubtSegment &seg, uint32_t pos) {
  return (SegByte(seg, pos) << 8) | SegByte(seg, pos + 1);
}

// Logging a pointer under a "0x%x" text: its low 32 bits.
inline unsigned int PtrBits(const void *p) {
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

// Framing (gen1_framing.cc).
void SubtParseSyncByte(SubtParseCtx *ctx, const uint8_t *pu8Data, uint32_t u32Len);
int32_t SubtParseParseSegment(SubtParseCtx *ctx);

// Display definition and region buffer (gen1_display_definition.cc).
int32_t SubtParseFindAndParseDisplayDefinition(SubtParseCtx *ctx);
int32_t SubtParseParseDisplayDefinition(SubtParseCtx *ctx, const SubtSegment &seg);
int32_t RegionBufferReAlloc(SubtParseCtx *ctx, uint32_t u32Size);

// Page (gen1_page.cc). Fills pages[0..*pu8Num).
void SubtToParsePageSegment(SubtParseCtx *ctx, const SubtSegment &seg, SubtPageRegion *pages,
                            uint8_t *pu8Num);
void SubtParseParsePageSegment(SubtParseCtx *ctx, const SubtSegment &seg, SubtPageRegion *pages,
                               uint8_t *pu8Num);

// Regions (gen1_region.cc, gen1_show_region.cc).
int32_t SubtParseFindAndParseSegment(SubtParseCtx *ctx, SubtSegment *pstPageSeg,
                                     SubtPageRegion *pages, uint8_t u8Num);
void SubtParseParseRegionSegment(const SubtParseCtx &ctx, const SubtSegment &seg,
                                 SubtRegion *region, SubtPageRegion *page);
void SubSetRegionObject(const SubtParseCtx &ctx, const SubtSegment &seg, SubtRegion *region,
                        SubtPageRegion *page);
SubtShowRegion *SubtLastShowRegion(const SubtParseCtx &ctx);
int32_t SubtParseCreateShowRegion(SubtParseCtx *ctx, const SubtRegion &region,
                                  const SubtPageRegion &page);
void InitSubLastRegion(SubtParseCtx *ctx, SubtShowRegion *last, const SubtRegion &region,
                       const SubtPageRegion &page);
int32_t SubtParseSetNextRegionAddr(SubtParseCtx *ctx);
uint8_t *SubtPixelMemory(SubtShowRegion *show);

// CLUTs (core_default_clut.cc, gen1_clut.cc, gen1_clut_merge.cc).
void SubtLoadDefaultClut(SubtClut *clut, const char *step);
void SubtResetClut(SubtParseCtx *ctx);
SubtClut *SubtParseFindClutId(SubtParseCtx *ctx, uint8_t u8ClutId);
SubtClut *SubtFindDecodedClut(SubtParseCtx *ctx, uint8_t u8ClutId);
void SubtParseParseClutSegment(SubtParseCtx *ctx, const SubtSegment &seg);
void SubtParseClutRgb(SubtClut *clut, uint8_t u8EntryId, uint8_t u8Flags, int32_t s32Y,
                      int32_t s32Cr, int32_t s32Cb, int32_t s32T);
void SubtCommixClut(SubtParseCtx *ctx, uint8_t **ppu8Palette, uint16_t *pu16PaletteItem);

// Objects (gen1_object.cc).
int32_t SubtParseFindAndParseClutObject(SubtParseCtx *ctx, SubtSegment *pstPageSeg,
                                        const SubtRegion &region);
int32_t SubtParseParseObjectSegment(SubtParseCtx *ctx, const SubtSegment &seg,
                                    const SubtRegionObject &obj);
int32_t SubtParseDecodingPixels(SubtParseCtx *ctx, const SubtSegment &seg,
                                const SubtRegionObject &obj);
int32_t SubtParseDecodingCharacter(SubtParseCtx *ctx, const SubtSegment &seg,
                                   const SubtRegionObject &obj);

// Pixel data (core_pixel_block.cc).
void SubtParsePixelBlockDecode(const uint8_t *pu8Data, SubtPixelCtx *pstCtx, uint32_t u32Len);

// Composition and output (gen1_display.cc).
int32_t SubtDataParseDisplay(SubtParseCtx *ctx);

}  // namespace dvb
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
