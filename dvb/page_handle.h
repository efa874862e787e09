// The page-keeping DVB decoder: what one handle holds between payloads.
// Everything has a fixed place in the handle except the region pixels, which
// are allocated per region and counted against the display's area.
#ifndef SUBDEC_DVB_PAGE_HANDLE_H
#define SUBDEC_DVB_PAGE_HANDLE_H

#include <stdint.h>

#include "host/byte_reader.h"
#include "host/work_meter.h"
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

// The entries a CLUT's segments gave, as sent (Y, Cr, Cb, T in memory
// order), so a change of the colour space can convert them again: the 2-bit
// table's 4 entries, then the 4-bit table's 16, then the 8-bit table's 256.
// 0 marks an entry no segment named, which keeps the default table's colour
// (given in RGB); a named entry with Y 0 (fully transparent, whatever the
// rest) is kept with Cr 1 so that it is never 0.
constexpr uint32_t PAGE_CLUT_SENT = 4 + 16 + 256;
constexpr uint32_t kClutSentAt[3] = {0, 4, 20};

struct PageClutSlot {
  bool bUsed;
  uint8_t u8Id;
  uint8_t u8Version;
  bool bDirty;  // entries changed since the last page output
  uint32_t au32Sent[PAGE_CLUT_SENT];
  PageClut stClut;
};

struct PageObjectRef {
  uint16_t u16Id;
  uint8_t u8Type;  // 0 bitmap; 1, 2 character; 3 composite string
  bool bDrawn;     // its data was drawn here since the region was last cleared
  uint16_t u16X;   // position inside the region
  uint16_t u16Y;
};

struct PageRegion {
  bool bUsed;
  uint8_t u8Id;
  uint8_t u8Version;
  uint8_t u8Depth;  // 2, 4 or 8
  uint8_t u8ClutId;
  bool bDirty;        // pixels changed since the last page output
  bool bDrawn;        // filled or drawn into: before that its pixels mean nothing
  bool bFillPending;  // u8FillCode still to be written over the whole region
  bool bDamaged;      // an object field drawn into it ended early (since its last clearing)
  uint8_t u8FillCode;
  uint16_t u16Width;
  uint16_t u16Height;
  uint32_t u32FillAt;  // payload offset + 1 of the segment that last cleared it; 0 before this call
  uint8_t *pu8Pixels;  // u32Bytes; PlayerMallocZ; kept in a free slot for reuse
  uint32_t u32Bytes;   // size of pu8Pixels: u16Width x u16Height once ready
  uint32_t u32ObjNum;
  PageObjectRef astObject[PAGE_OBJECT_MAX];
};

// Object segments one call keeps before it draws what it has: more than a
// 64 KB payload can hold (13 bytes each at least).
constexpr uint32_t PAGE_OBJECT_SEG_MAX = 5120;
constexpr uint32_t PAGE_REF_MAX = PAGE_REGION_MAX * PAGE_OBJECT_MAX;

struct PageEntry {
  uint8_t u8RegionId;
  uint16_t u16X;
  uint16_t u16Y;
};

}  // namespace dvb
}  // namespace subdec

struct DvbsubtPageHandle {
  // The object segments of the call, drawn at its end (page_draw.cc). Each:
  // object id, payload offset and length of its data. Only the last segment
  // of an id in a call is drawn (an earlier one is painted over).
  uint64_t au64Seg[subdec::dvb::PAGE_OBJECT_SEG_MAX];
  uint64_t au64Place[subdec::dvb::PAGE_REF_MAX];  // placements to draw, sorted
  uint64_t u64CopyBudget;                         // pixels copies may still write this call
  subdec::WorkMeter stMeter;
  const uint8_t *pu8Payload;  // the call's payload, while it runs
  uint32_t u32PayloadLen;
  uint32_t u32SegNum;

  // An object placed more than once is decoded once, here, and copied.
  uint32_t u32ScratchBytes;  // at most the display's area
  uint8_t *pu8Scratch;

  subdec::dvb::PageRegion astRegion[subdec::dvb::PAGE_REGION_MAX];
  // Region pixel buffers held, free slots' included: at most the display's
  // area, or u32KeepBytes where that is more.
  uint32_t u32PixelBytes;
  // The area of the last display defined: a reset returns to the default
  // display but keeps buffers (and the scratch picture) up to this area, so
  // a seek in an HD service takes no new buffers.
  uint32_t u32KeepBytes;

  // The page on screen, as the player was last told.
  uint32_t u32ShownTimeOutMs;
  int64_t s64ShownPts;
  DvbsubtPageRegion astOut[subdec::dvb::PAGE_REGION_MAX];
  DvbsubtPageRegion astLast[subdec::dvb::PAGE_REGION_MAX];  // the last output, for bChanged
  uint32_t u32OutNum;
  bool bShown;  // a page with regions is up

  // Acquisition: nothing is output before the handle holds a whole page (an
  // acquisition point, a mode change, or a complete normal-case page).
  bool bAcquired;
  // A display set whose payload ended without its end segment and whose page
  // was incomplete: a payload with the same time stamp may go on with it.
  bool bSetOpen;
  int64_t s64OpenPts;

  // Page composition.
  bool bHavePage;
  uint8_t u8PageVersion;
  uint8_t u8PageState;
  uint32_t u32EntryNum;
  subdec::dvb::PageEntry astEntry[subdec::dvb::PAGE_REGION_MAX];
  uint8_t u8TimeOut;  // seconds
  bool bListChanged;  // region list or positions changed since the last output

  uint16_t u16CompositionId;
  uint16_t u16AncillaryId;

  // Display definition: sizes as shown (coded value + 1), window offset.
  uint16_t u16DisplayW;
  uint16_t u16DisplayH;
  uint16_t u16WindowX;
  uint16_t u16WindowY;
  uint16_t u16WindowW;  // 0: no window, the whole display
  uint16_t u16WindowH;
  uint16_t au16LineEnd[DVBSUBT_PAGE_DISPLAY_H];

  subdec::dvb::PageClutSlot astClut[subdec::dvb::PAGE_CLUT_MAX];
  subdec::dvb::PageClut stDefault;  // the default tables as RGBA

  // The caller's colour space (DvbsubtPageSetColourSpace): SUBDEC_MATRIX_*
  // and SUBDEC_RANGE_*, zero (automatic, limited) at first; kept by reset.
  uint8_t u8MatrixChoice;
  uint8_t u8RangeChoice;

  // Slots from these on were never used since the handle was made (not in
  // use, no buffer): the loops over regions and CLUTs stop there. Never
  // lowered. (In what was padding: the handle's size did not change.)
  uint8_t u8RegionSlots;
  uint8_t u8ClutSlots;
};

namespace subdec {
namespace dvb {

static_assert(PAGE_REGION_MAX <= 255 && PAGE_CLUT_MAX <= 255, "slot counts held in a byte");

// The slots that may be in use, for range loops: astRegion up to
// u8RegionSlots, astClut up to u8ClutSlots.
template <typename T>
struct SlotRange {
  T *pBegin;
  T *pEnd;
  T *begin() const { return pBegin; }
  T *end() const { return pEnd; }
};
inline SlotRange<PageRegion> RegionSlots(DvbsubtPageHandle *h) {
  return {h->astRegion, h->astRegion + h->u8RegionSlots};
}
inline SlotRange<const PageRegion> RegionSlots(const DvbsubtPageHandle &h) {
  return {h.astRegion, h.astRegion + h.u8RegionSlots};
}
inline SlotRange<PageClutSlot> ClutSlots(DvbsubtPageHandle *h) {
  return {h->astClut, h->astClut + h->u8ClutSlots};
}
inline SlotRange<const PageClutSlot> ClutSlots(const DvbsubtPageHandle &h) {
  return {h.astClut, h.astClut + h.u8ClutSlots};
}

// page_clut.cc
void PageLoadDefaultClut(PageClut *clut);
void PageParseClut(DvbsubtPageHandle *h, ByteReader seg);
const PageClut &PageClutFor(const DvbsubtPageHandle &h, uint8_t id);
bool PageClutDirty(const DvbsubtPageHandle &h, uint8_t id);
// A CLUT of that id was received (not the default tables).
bool PageHasClut(const DvbsubtPageHandle &h, uint8_t id);
// The matrix the CLUT entries are converted with: automatic is BT.601.
uint8_t PageClutMatrix(const DvbsubtPageHandle &h);
// Every entry the held CLUTs were sent converted again with the handle's
// colour space (after it changed); the CLUTs count as changed.
void PageReconvertCluts(DvbsubtPageHandle *h);

// page_region.cc
// @p at: the payload offset of the segment's data.
void PageParseRegion(DvbsubtPageHandle *h, ByteReader seg, uint32_t at);
PageRegion *PageFindRegion(DvbsubtPageHandle *h, uint8_t id);
// Regions forgotten; their buffers stay in the free slots for reuse.
void PageDropRegions(DvbsubtPageHandle *h);
// Every buffer released (delete).
void PageFreeRegions(DvbsubtPageHandle *h);
// The display's size changed: what no longer fits is released.
void PageFitDisplay(DvbsubtPageHandle *h);
// The region's buffer at its size and its pending fill written, before it is
// drawn into or shown; false (logged, the region dropped) without memory.
bool PageReadyRegion(DvbsubtPageHandle *h, PageRegion *r);
// The region's buffer at its size, its pending fill left pending; false as above.
bool PageAttachRegion(DvbsubtPageHandle *h, PageRegion *r);

// page_draw.cc
void PageNoteObject(DvbsubtPageHandle *h, ByteReader seg, uint32_t at);
// Draws the call's object segments into the regions that list them.
void PageDrawObjects(DvbsubtPageHandle *h);

// The handle's work meter, for tests (not exported).
const WorkMeter &PageMeter(const DvbsubtPageHandle &h);

}  // namespace dvb
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
