// The page-keeping DVB decoder handle: segments of one service filed into the
// state the handle keeps, and the page output whenever a display set ends.
#include "dvb/page_handle.h"

#include <stdlib.h>
#include <string.h>

#include "dvb/core_format.h"
#include "dvb/decoder.h"
#include "host/log.h"
#include "host/ycbcr.h"
#include "subdec/result.h"

using namespace subdec;
using namespace subdec::dvb;

namespace {

constexpr const char *kDecode = "DvbsubtPageDecode";
constexpr const char *kDisplay = "DvbsubtPageDisplay";
constexpr const char *kPage = "DvbsubtPageComposition";

// Shared by DvbsubtPageCreate and DvbsubtPageReset. The page ids, the default CLUT and the matrix
// and range choices are not touched, so a reset handle goes on serving the same service with the
// same colours. Noted object segments need no clearing here, as PageDrawObjects empties that list
// before DvbsubtPageDecode returns.
void ForgetAll(DvbsubtPageHandle *h) {
  // Region buffers stay for reuse, as far as the default display holds them.
  PageDropRegions(h);
  for (PageClutSlot &c : ClutSlots(h)) c.bUsed = false;
  h->u16DisplayW = PAGE_DEFAULT_W;
  h->u16DisplayH = PAGE_DEFAULT_H;
  PageFitDisplay(h);
  h->u32OutNum = 0;
  h->u16WindowX = h->u16WindowY = h->u16WindowW = h->u16WindowH = 0;
  h->bHavePage = false;
  h->u8PageVersion = 0;
  h->u8PageState = 0;
  h->u8TimeOut = 0;
  h->bListChanged = false;
  h->u32EntryNum = 0;
  h->bShown = false;
  h->bAcquired = false;
  h->bSetOpen = false;
  h->s64OpenPts = DVBSUBT_PAGE_NO_PTS;
  h->s64ShownPts = DVBSUBT_PAGE_NO_PTS;
  h->u32ShownTimeOutMs = 0;
}

// Size and window are judged apart. A refused size returns before anything is stored, so the old
// display and window stay in force; an accepted size holds even if the window after it turns out
// unusable.
void ParseDisplayDefinition(DvbsubtPageHandle *h, ByteReader seg) {
  const uint32_t len = ReaderLeft(seg);
  if (len < core::kDisplayBytes) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kDisplay, "display definition of %u bytes skipped", len);
    return;
  }
  const core::DisplayDefinition d = core::ReadDisplayDefinition(&seg);
  // Coded as the last pixel and line number: the size is one more, never 0.
  const uint32_t w = d.u16MaxX + 1u;
  // Kept in 32 bits: a coded 65535 gives 65536 here instead of wrapping to 0, and the narrowing
  // casts below come only after the limit check.
  const uint32_t ht = d.u16MaxY + 1u;
  if (w > DVBSUBT_PAGE_DISPLAY_W || ht > DVBSUBT_PAGE_DISPLAY_H) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kDisplay, "display of %ux%u refused: at most %ux%u", w, ht,
               DVBSUBT_PAGE_DISPLAY_W, DVBSUBT_PAGE_DISPLAY_H);
    return;
  }
  // Streams may repeat the same definition; only a different size marks the page changed and has
  // the regions fitted again.
  if (w != h->u16DisplayW || ht != h->u16DisplayH) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "display %ux%u", w, ht);
    h->u16DisplayW = static_cast<uint16_t>(w);
    h->u16DisplayH = static_cast<uint16_t>(ht);
    h->u32KeepBytes = w * ht;
    h->bListChanged = true;
    PageFitDisplay(h);
  }
  // A width or height of 0 is what OutputPage reads as "no window", so clearing first lets each
  // return below fall back to the whole display. A moved window needs no change flag: its offset
  // is added to the output positions, which OutputPage compares with the last ones.
  h->u16WindowX = h->u16WindowY = h->u16WindowW = h->u16WindowH = 0;
  if (!d.bWindow) return;
  if (!ReaderOk(seg)) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kDisplay, "display window cut off: whole display used");
    return;
  }
  const uint32_t x0 = d.u16X0, x1 = d.u16X1;
  const uint32_t y0 = d.u16Y0, y1 = d.u16Y1;
  // Both ends are inclusive, so x1 may be w - 1 at most. Past this check each extent is at least
  // 1, and a stored window can't be mistaken for none: x 100 to 819 is stored as 100 with a width
  // of 720.
  if (x0 > x1 || y0 > y1 || x1 >= w || y1 >= ht) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kDisplay,
               "display window %u-%u x %u-%u outside the display: ignored", x0, x1, y0, y1);
    return;
  }
  h->u16WindowX = static_cast<uint16_t>(x0);
  h->u16WindowY = static_cast<uint16_t>(y0);
  h->u16WindowW = static_cast<uint16_t>(x1 - x0 + 1);
  h->u16WindowH = static_cast<uint16_t>(y1 - y0 + 1);
}

// The entries are gathered in a local list and only then compared with the kept one, so that a
// page repeating the same regions at the same places does not count as changed.
void ParsePage(DvbsubtPageHandle *h, ByteReader seg) {
  if (ReaderLeft(seg) < 2) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kPage, "page composition of %u bytes skipped", ReaderLeft(seg));
    return;
  }
  const core::PageHeader ph = core::ReadPageHeader(&seg);
  const uint8_t version = ph.u8Version;
  uint8_t state = ph.u8State;
  if (state == 3) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kPage, "reserved page state 3 taken as a normal case");
    state = 0;
  }
  // States 0 and 1 both keep regions and CLUTs here; state 1 differs only later, where
  // DvbsubtPageDecode lets it be shown without the acquisition check.
  if (state == 2) {
    // Mode change: a new epoch, nothing of the old one survives (but the
    // buffers, kept for the regions to come).
    PageDropRegions(h);
    for (PageClutSlot &c : ClutSlots(h)) c.bUsed = false;
    h->bListChanged = true;
  }
  h->u8TimeOut = ph.u8TimeOut;
  h->u8PageVersion = version;
  h->u8PageState = state;
  h->bHavePage = true;

  // Entries zeroed one by one as they are taken, padding included: the list
  // is compared with memcmp below. Entries past u32EntryNum are never read.
  PageEntry list[PAGE_REGION_MAX];
  uint32_t n = 0;
  // Leftover bytes too few for a whole entry are ignored.
  while (ReaderLeft(seg) >= core::kPageEntryBytes) {
    const core::PageEntryFields e = core::ReadPageEntry(&seg);
    const uint8_t id = e.u8RegionId;
    bool twice = false;
    for (uint32_t i = 0; i < n; ++i) twice = twice || list[i].u8RegionId == id;
    if (twice) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kPage, "region %u listed twice: the first entry kept",
                 static_cast<unsigned int>(id));
      continue;
    }
    // Tested after the duplicate check, so a repeated id in a full list is merely skipped and does
    // not end the reading.
    if (n == PAGE_REGION_MAX) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kPage, "regions past %u in the page dropped", PAGE_REGION_MAX);
      break;
    }
    memset(&list[n], 0, sizeof list[n]);
    list[n].u8RegionId = id;
    list[n].u16X = e.u16X;
    list[n].u16Y = e.u16Y;
    ++n;
  }
  // The counts are compared first, so memcmp covers only entries valid on both sides. Order
  // matters too: the same regions listed in another order count as a change.
  if (n != h->u32EntryNum || memcmp(list, h->astEntry, n * sizeof list[0]) != 0) {
    h->bListChanged = true;
  }
  memcpy(h->astEntry, list, n * sizeof list[0]);
  h->u32EntryNum = n;
}

// Whether the page the handle holds is whole: every region it lists is
// defined and drawn into (or filled), every bitmap object each names has had
// its data drawn there since the region was last cleared and, with @p cluts,
// every region's CLUT was received. *why: the first thing missing, for the log.
bool PageWhole(DvbsubtPageHandle *h, bool cluts, const char **why, uint32_t *id) {
  // A page listing no regions passes as whole, which is how a page that clears the display gets
  // through. The caller may use *why and *id only after a false result, since *id is also written
  // along the way.
  for (uint32_t i = 0; i < h->u32EntryNum; ++i) {
    const PageRegion *r = PageFindRegion(h, h->astEntry[i].u8RegionId);
    *id = h->astEntry[i].u8RegionId;
    if (r == nullptr || !r->bDrawn) {
      *why = "is not drawn";
      return false;
    }
    // Asked for only before the first page is shown; later a region without a received CLUT does
    // not hold the page back.
    if (cluts && !PageHasClut(*h, r->u8ClutId)) {
      *why = "has no CLUT";
      return false;
    }
    // Only type 0 objects are waited for, as PageDrawObjects passes over the other types and would
    // not mark them drawn.
    for (uint32_t j = 0; j < r->u32ObjNum; ++j) {
      if (r->astObject[j].u8Type == 0 && !r->astObject[j].bDrawn) {
        *why = "misses an object";
        *id = r->astObject[j].u16Id;
        return false;
      }
    }
  }
  return true;
}

// A listed region holds an object field that ended early.
bool PageDamaged(DvbsubtPageHandle *h) {
  // The flag is set while drawing, by DrawDirect and DrawShared. Listed regions that were never
  // defined have no data to be damaged and are passed over.
  for (uint32_t i = 0; i < h->u32EntryNum; ++i) {
    const PageRegion *r = PageFindRegion(h, h->astEntry[i].u8RegionId);
    if (r != nullptr && r->bDamaged) return true;
  }
  return false;
}

// Runs only once a page has been output. Calls that end without output leave the flags standing,
// so their changes add up and are reported with the next page shown.
void ClearDirty(DvbsubtPageHandle *h) {
  for (PageRegion &r : RegionSlots(h)) r.bDirty = false;
  for (PageClutSlot &c : ClutSlots(h)) c.bDirty = false;
  h->bListChanged = false;
}

// Builds the region list in h->astOut and compares it with h->astLast to tell whether anything
// visible changed. The region list, pixels and palettes handed out are pointers into the handle's
// own memory, not copies, so later calls on the handle may alter what they show.
void OutputPage(DvbsubtPageHandle *h, int64_t pts, bool damaged, DvbsubtPage *out) {
  bool changed = h->bListChanged;
  uint32_t n = 0;
  // Entry positions are relative to the window when there is one, so clipping uses its size and
  // the window offset is added only for the output position.
  const uint32_t dw = h->u16WindowW != 0 ? h->u16WindowW : h->u16DisplayW;
  const uint32_t dh = h->u16WindowH != 0 ? h->u16WindowH : h->u16DisplayH;
  for (uint32_t i = 0; i < h->u32EntryNum; ++i) {
    const PageEntry &e = h->astEntry[i];
    PageRegion *r = PageFindRegion(h, e.u8RegionId);
    if (r == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kDisplay, "region %u listed but never defined",
                 static_cast<unsigned int>(e.u8RegionId));
      continue;
    }
    if (!r->bDrawn) continue;  // nothing filled or drawn into it yet
    // Also guards the subtractions below: past this point dw - e.u16X and dh - e.u16Y are at least
    // 1 and cannot wrap.
    if (e.u16X >= dw || e.u16Y >= dh) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDisplay, "region %u at %u,%u lies outside the display",
                 static_cast<unsigned int>(e.u8RegionId), static_cast<unsigned int>(e.u16X),
                 static_cast<unsigned int>(e.u16Y));
      continue;
    }
    // Must come before pu8Pixels is read below; a region that cannot be readied is left out of the
    // page.
    if (!PageReadyRegion(h, r)) continue;
    DvbsubtPageRegion &o = h->astOut[n++];
    memset(&o, 0, sizeof o);  // padding too: outputs are compared whole
    o.u16X = static_cast<uint16_t>(e.u16X + h->u16WindowX);
    o.u16Y = static_cast<uint16_t>(e.u16Y + h->u16WindowY);
    // With a window 600 wide at x 100, a region 580 wide listed at x 50 is put at 150 and cut to
    // 600 - 50 = 550.
    o.u16Width = static_cast<uint16_t>(r->u16Width < dw - e.u16X ? r->u16Width : dw - e.u16X);
    o.u16Height = static_cast<uint16_t>(r->u16Height < dh - e.u16Y ? r->u16Height : dh - e.u16Y);
    if (o.u16Width != r->u16Width || o.u16Height != r->u16Height) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDisplay, "region %u cut at the display's edge to %ux%u",
                 static_cast<unsigned int>(e.u8RegionId), static_cast<unsigned int>(o.u16Width),
                 static_cast<unsigned int>(o.u16Height));
    }
    // The stride stays the uncut region width, since cutting shortens only what is shown of each
    // row, not how the rows lie in the buffer.
    o.u16Stride = r->u16Width;
    o.u8RegionId = r->u8Id;
    o.u8Depth = r->u8Depth;
    o.pu8Pixels = r->pu8Pixels;
    const uint32_t table = r->u8Depth == 2 ? 0u : (r->u8Depth == 4 ? 1u : 2u);
    o.pu8Palette = PageClutFor(*h, r->u8ClutId).au8Rgba[table];
    // Only regions that reach the output count. One drawn while unlisted loses its flag in
    // ClearDirty, but listing it later changes the entry list and so reports the change anyway.
    changed = changed || r->bDirty || PageClutDirty(*h, r->u8ClutId);
  }
  // Anything shown that differs from the last output: a region gone, moved,
  // resized or on another buffer.
  if (n != h->u32OutNum || memcmp(h->astOut, h->astLast, n * sizeof h->astOut[0]) != 0) {
    changed = true;
  }
  if (n == 0) changed = h->bShown || changed;
  // Saved only after the comparison above, which needs the previous output.
  memcpy(h->astLast, h->astOut, n * sizeof h->astOut[0]);
  h->u32OutNum = n;

  out->s64Pts = pts;
  // Seconds to milliseconds: a coded 5 gives 5000, and the largest, 255, gives 255000. 0 stays 0
  // and means no time-out in DvbsubtPageDecode.
  out->u32TimeOutMs = h->u8TimeOut * 1000u;
  out->u16DisplayWidth = h->u16DisplayW;
  out->u16DisplayHeight = h->u16DisplayH;
  out->bChanged = changed ? 1 : 0;
  out->bTimedOut = 0;
  out->u8PageState = h->u8PageState;
  out->u8PageVersion = h->u8PageVersion;
  out->u32RegionNum = n;
  out->pstRegion = n != 0 ? h->astOut : nullptr;
  out->u8Matrix = PageClutMatrix(*h);
  out->u8Range = h->u8RangeChoice;
  out->bDamaged = damaged ? 1 : 0;
  out->u8Reserved = 0;

  // These three drive the time-out check. Each page output restarts the clock, and an empty page
  // leaves nothing to time out.
  h->bShown = n != 0;
  h->s64ShownPts = pts;
  h->u32ShownTimeOutMs = out->u32TimeOutMs;
  ClearDirty(h);
}

// Reports an empty page while the kept regions, CLUTs and entry list stay as they are, so a later
// page of the same epoch can still build on them.
void OutputTimedOut(DvbsubtPageHandle *h, int64_t pts, DvbsubtPage *out) {
  memset(out, 0, sizeof *out);
  out->s64Pts = pts;
  out->u16DisplayWidth = h->u16DisplayW;
  out->u16DisplayHeight = h->u16DisplayH;
  out->bChanged = 1;
  out->bTimedOut = 1;
  out->u8Matrix = PageClutMatrix(*h);
  out->u8Range = h->u8RangeChoice;
  out->u8PageState = h->u8PageState;
  out->u8PageVersion = h->u8PageVersion;
  // Clearing bShown makes the time-out fire once per shown page. With the output count at 0, the
  // next page that shows a region is reported as changed even if it is identical to the one that
  // timed out.
  h->bShown = false;
  h->u32OutNum = 0;
}

}  // namespace

// On success the caller owns the handle and releases it with DvbsubtPageDelete. With a valid
// argument *ppstHandle is nulled first, so it holds NULL after running out of memory.
SUBDEC_API int32_t DvbsubtPageCreate(uint16_t u16CompositionPageId, uint16_t u16AncillaryPageId,
                                     DvbsubtPageHandle **ppstHandle) {
  if (ppstHandle == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "DvbsubtPageCreate", "NULL argument");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  *ppstHandle = nullptr;
  auto *h = static_cast<DvbsubtPageHandle *>(PlayerMallocZ(sizeof(DvbsubtPageHandle)));
  if (h == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "DvbsubtPageCreate", "no memory for a handle of %u bytes",
               static_cast<unsigned int>(sizeof(DvbsubtPageHandle)));
    return SUBDEC_RESULT_NO_MEMORY;
  }
  h->u16CompositionId = u16CompositionPageId;
  h->u16AncillaryId = u16AncillaryPageId;
  PageLoadDefaultClut(&h->stDefault);
  h->u32KeepBytes = static_cast<uint32_t>(PAGE_DEFAULT_W) * PAGE_DEFAULT_H;
  ForgetAll(h);
  *ppstHandle = h;
  return 0;
}

SUBDEC_API int32_t DvbsubtPageReset(DvbsubtPageHandle *pstHandle) {
  if (pstHandle == nullptr) return SUBDEC_RESULT_BAD_ARGUMENT;
  ForgetAll(pstHandle);
  return 0;
}

SUBDEC_API int32_t DvbsubtPageSetColourSpace(DvbsubtPageHandle *pstHandle, uint32_t u32Matrix,
                                             uint32_t u32Range) {
  if (pstHandle == nullptr || !subdec::YcbcrChoiceValid(u32Matrix, u32Range)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, "DvbsubtPageSetColourSpace",
               "refused: handle %s, matrix %u, range %u", pstHandle == nullptr ? "NULL" : "given",
               u32Matrix, u32Range);
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  // Compares the matrix in effect, not the choice: a new choice that resolves to the same matrix
  // converts nothing. It has to be read before the choices are overwritten.
  const uint8_t before = PageClutMatrix(*pstHandle);
  const uint8_t range = pstHandle->u8RangeChoice;
  pstHandle->u8MatrixChoice = static_cast<uint8_t>(u32Matrix);
  pstHandle->u8RangeChoice = static_cast<uint8_t>(u32Range);
  if (PageClutMatrix(*pstHandle) != before || range != u32Range) PageReconvertCluts(pstHandle);
  return 0;
}

// Accepts NULL. The buffers go before the handle, as they are reached through it; pages output
// earlier point into this memory and must not be used afterwards.
SUBDEC_API void DvbsubtPageDelete(DvbsubtPageHandle *pstHandle) {
  if (pstHandle == nullptr) return;
  PageFreeRegions(pstHandle);
  free(pstHandle->pu8Scratch);
  free(pstHandle);
}

// Files the segments in payload order, draws the noted objects once the loop ends, then decides
// between a page, a time-out and nothing. *pstPage is written only when the result is
// SUBDEC_RESULT_OUTPUT. A null pu8Data is accepted with length 0.
SUBDEC_API int32_t DvbsubtPageDecode(DvbsubtPageHandle *pstHandle, const uint8_t *pu8Data,
                                     uint32_t u32Len, int64_t s64Pts, DvbsubtPage *pstPage) {
  if (pstHandle == nullptr || pstPage == nullptr || (pu8Data == nullptr && u32Len != 0)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kDecode, "NULL argument");
    return SUBDEC_RESULT_BAD_ARGUMENT;
  }
  DvbsubtPageHandle *h = pstHandle;
  subdec::MeterStart(&h->stMeter);
  // Noted object segments are kept as offsets into this payload, so it must stay reachable until
  // PageDrawObjects has run; the pointer is dropped right after.
  h->pu8Payload = pu8Data;
  h->u32PayloadLen = u32Len;
  // Copies of objects drawn in more than one place: two displays' worth.
  h->u64CopyBudget = 2ull * h->u16DisplayW * h->u16DisplayH;
  bool page = false;     // a page composition of this service came
  bool ended = false;    // and its display set ended
  bool cut = false;      // a segment passed the payload's end
  uint32_t skipped = 0;  // segments of other services
  // An earlier call left a page waiting for the rest of its display set. An equal time stamp
  // resumes it, so an end segment counts here without a new page composition. Any other stamp
  // gives up the wait, though regions and CLUTs already filed stay.
  if (h->bSetOpen) {
    h->bSetOpen = false;
    if (s64Pts == h->s64OpenPts) {
      page = true;  // the display set goes on in this payload
    } else {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDecode,
                 "page version %u: its display set never ended and its page is incomplete: "
                 "not shown",
                 static_cast<unsigned int>(h->u8PageVersion));
    }
  }
  ByteReader rd = MakeReader(pu8Data, u32Len);
  while (!ReaderAtEnd(rd) && !ended) {
    const uint32_t pos = rd.pos;
    const uint32_t sync = ReadU8(&rd);
    if (sync == core::kEndOfData) break;  // end of PES data field
    // No search for the next sync byte is made. What was filed before this point is still drawn,
    // and the page is shown only if it is whole, since its end was not seen.
    if (sync != core::kSync) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kDecode, "byte 0x%02x at %u is no sync byte: rest skipped", sync,
                 pos);
      break;
    }
    if (ReaderLeft(rd) < core::kSegmentHeaderBytes - 1) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDecode, "segment header cut off at %u", pos);
      cut = true;
      break;
    }
    const core::SegmentHeader sh = core::ReadSegmentHeader(&rd);
    const uint8_t type = sh.u8Type;
    // Taken before ReadSub moves the reader on. Regions and objects both get this offset, which
    // lets PageDrawObjects tell whether a region was cleared before or after an object's data
    // came.
    const uint32_t at = rd.pos;  // payload offset of the segment's data
    const ByteReader seg = ReadSub(&rd, sh.u16Len);
    if (!ReaderOk(seg)) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDecode,
                 "segment 0x%02x of %u bytes cut off at the payload's end",
                 static_cast<unsigned int>(type), static_cast<unsigned int>(sh.u16Len));
      cut = true;
      break;
    }
    subdec::MeterSegment(&h->stMeter);
    subdec::MeterBytes(&h->stMeter, core::kSegmentHeaderBytes + sh.u16Len);
    // Object and CLUT segments are taken from either page id, as the ancillary page may carry
    // shared ones. Page, region, display and end segments count only from the composition page.
    const bool own = sh.u16PageId == h->u16CompositionId;
    if (!own && sh.u16PageId != h->u16AncillaryId) {
      ++skipped;
      continue;
    }
    switch (type) {
      case core::kSegPage:
        if (own) {
          ParsePage(h, seg);
          page = true;
        }
        break;
      case core::kSegRegion:
        if (own) PageParseRegion(h, seg, at);
        break;
      case core::kSegClut:
        PageParseClut(h, seg);
        break;
      case core::kSegObject:
        // Normally only noted, not drawn: regions later in the payload may still list the object.
        // PageNoteObject draws early only when its list is full.
        PageNoteObject(h, seg, at);
        break;
      case core::kSegDisplay:
        if (own) ParseDisplayDefinition(h, seg);
        break;
      case core::kSegEndOfDisplaySet:
        // An end segment with no page before it is passed over and reading goes on.
        if (own && page) ended = true;
        break;
      default:
        break;  // disparity signalling and reserved types: nothing to show
    }
  }
  // Has to run before PageWhole, which relies on the drawn flags set here, and also when no page
  // came, since the noted offsets mean nothing in the next payload.
  PageDrawObjects(h);
  h->pu8Payload = nullptr;
  if (skipped != 0) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDecode, "%u segments of other pages skipped", skipped);
  }
  if (page) {
    const char *why = "";
    uint32_t id = 0;
    const bool whole = PageWhole(h, false, &why, &id);
    // A page whose end segment came is shown even with parts missing; one without it is shown only
    // if nothing is missing.
    if ((cut || !ended) && !whole) {
      // A payload cut short never takes down what is shown: its page waits
      // for the rest (a payload of the same time stamp) or is dropped.
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDecode, "page version %u: payload %s, %s %u %s: not shown",
                 static_cast<unsigned int>(h->u8PageVersion),
                 cut ? "cut short" : "without its end segment",
                 strcmp(why, "misses an object") == 0 ? "a region's object" : "region", id, why);
      // Only a payload that merely lacked its end segment is waited for. After a cut one the lost
      // bytes cannot be resumed, so the page is given up.
      h->bSetOpen = !cut;
      h->s64OpenPts = s64Pts;
      return SUBDEC_RESULT_NONE;
    }
    // Until the first page is shown, a normal case page (state 0) must have all it refers to,
    // CLUTs included, as decoding may have begun in mid-epoch. States 1 and 2 pass at once.
    // ForgetAll brings the check back.
    if (!h->bAcquired) {
      if (h->u8PageState == 0 && !PageWhole(h, true, &why, &id)) {
        SUBDEC_LOG(SUBDEC_LOG_TRACE, kDecode,
                   "page version %u not shown: page not acquired yet (region %u %s)",
                   static_cast<unsigned int>(h->u8PageVersion), id, why);
        return SUBDEC_RESULT_NONE;
      }
      h->bAcquired = true;
    }
    OutputPage(h, s64Pts, cut || PageDamaged(h), pstPage);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDecode, "page version %u state %u: %u regions%s",
               static_cast<unsigned int>(pstPage->u8PageVersion),
               static_cast<unsigned int>(pstPage->u8PageState), pstPage->u32RegionNum,
               pstPage->bChanged ? ", changed" : "");
    return SUBDEC_RESULT_OUTPUT;
  }
  // Reached only when the call brought no page. Time stamps run at 90 kHz, so milliseconds are
  // multiplied by 90: a time-out of 5000 ms passes 450000 ticks after the page's stamp. Nothing
  // fires between calls, but one with an empty payload and a current stamp is enough. A stamp
  // earlier than the page's gives a negative difference and no time-out.
  if (h->bShown && h->u32ShownTimeOutMs != 0 && s64Pts != DVBSUBT_PAGE_NO_PTS &&
      h->s64ShownPts != DVBSUBT_PAGE_NO_PTS &&
      s64Pts - h->s64ShownPts >= static_cast<int64_t>(h->u32ShownTimeOutMs) * 90) {
    OutputTimedOut(h, s64Pts, pstPage);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kDecode, "page time-out passed: empty page");
    return SUBDEC_RESULT_OUTPUT;
  }
  return SUBDEC_RESULT_NONE;
}

// SPDX-License-Identifier: BSD-2-Clause
