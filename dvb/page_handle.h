// The page-keeping DVB decoder: what one handle holds between payloads.
// Everything has a fixed place in the handle except the region pixels, which
// are allocated per region and counted against the display's area.
#ifndef SUBDEC_DVB_PAGE_HANDLE_H
#define SUBDEC_DVB_PAGE_HANDLE_H

#include <stdint.h>

#include "subdec/dvb_page.h"

namespace subdec {
namespace dvb {

constexpr uint32_t PAGE_REGION_MAX = DVBSUBT_PAGE_REGION_MAX;
constexpr uint32_t PAGE_CLUT_MAX = DVBSUBT_PAGE_CLUT_MAX;
constexpr uint32_t PAGE_OBJECT_MAX = DVBSUBT_PAGE_OBJECT_MAX;
constexpr uint16_t PAGE_DEFAULT_W = 720;
constexpr uint16_t PAGE_DEFAULT_H = 576;

// A CLUT as the renderer gets it: three 256-entry RGBA tables, one per
// region depth (entries past 4 or 16 stay transparent).
struct PageClut {
  uint8_t au8Rgba[3][256 * 4];  // [0] 2-bit, [1] 4-bit, [2] 8-bit
};

struct PageClutSlot {
  bool bUsed;
  uint8_t u8Id;
  uint8_t u8Version;
  bool bDirty;  // entries changed since the last page output
  PageClut stClut;
};

struct PageObjectRef {
  uint16_t u16Id;
  uint8_t u8Type;  // 0 bitmap; 1, 2 character; 3 composite string
  uint16_t u16X;   // position inside the region
  uint16_t u16Y;
};

struct PageRegion {
  bool bUsed;
  uint8_t u8Id;
  uint8_t u8Version;
  uint8_t u8Depth;  // 2, 4 or 8
  uint8_t u8ClutId;
  bool bDirty;  // pixels changed since the last page output
  bool bDrawn;  // filled or drawn into: before that its pixels mean nothing
  uint16_t u16Width;
  uint16_t u16Height;
  uint8_t *pu8Pixels;  // u16Width x u16Height; PlayerMallocZ
  uint32_t u32ObjNum;
  PageObjectRef astObject[PAGE_OBJECT_MAX];
};

struct PageEntry {
  uint8_t u8RegionId;
  uint16_t u16X;
  uint16_t u16Y;
};

}  // namespace dvb
}  // namespace subdec

struct DvbsubtPageHandle {
  uint16_t u16CompositionId;
  uint16_t u16AncillaryId;

  // Display definition: sizes as shown (coded value + 1), window offset.
  uint16_t u16DisplayW;
  uint16_t u16DisplayH;
  uint16_t u16WindowX;
  uint16_t u16WindowY;
  uint16_t u16WindowW;  // 0: no window, the whole display
  uint16_t u16WindowH;

  // Page composition.
  bool bHavePage;
  uint8_t u8PageVersion;
  uint8_t u8PageState;
  uint8_t u8TimeOut;  // seconds
  bool bListChanged;  // region list or positions changed since the last output
  uint32_t u32EntryNum;
  subdec::dvb::PageEntry astEntry[subdec::dvb::PAGE_REGION_MAX];

  subdec::dvb::PageRegion astRegion[subdec::dvb::PAGE_REGION_MAX];
  uint32_t u32PixelBytes;  // region pixels held, at most the display's area

  subdec::dvb::PageClutSlot astClut[subdec::dvb::PAGE_CLUT_MAX];
  subdec::dvb::PageClut stDefault;  // the default tables as RGBA

  // The page on screen, as the player was last told.
  bool bShown;  // a page with regions is up
  int64_t s64ShownPts;
  uint32_t u32ShownTimeOutMs;
  DvbsubtPageRegion astOut[subdec::dvb::PAGE_REGION_MAX];
};

namespace subdec {
namespace dvb {

// page_clut.cc
void PageLoadDefaultClut(PageClut *clut);
void PageParseClut(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len);
const PageClut &PageClutFor(const DvbsubtPageHandle &h, uint8_t id);
bool PageClutDirty(const DvbsubtPageHandle &h, uint8_t id);

// page_region.cc
void PageParseRegion(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len);
void PageParseObject(DvbsubtPageHandle *h, const uint8_t *data, uint32_t len);
PageRegion *PageFindRegion(DvbsubtPageHandle *h, uint8_t id);
void PageFreeRegions(DvbsubtPageHandle *h);

}  // namespace dvb
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
