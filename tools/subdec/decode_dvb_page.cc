// SPDX-License-Identifier: BSD-2-Clause
// DVB subtitles through the page-keeping handle (the default): one handle per
// service, one event per page that changed, one picture per region. An event
// ends at the next page of its service that changes what is shown, at a
// clearing page, or at its time-out, whichever comes first; a page sent again
// unchanged keeps its event up and restarts the time-out.
#include <cstdint>
#include <string>
#include <vector>

#include "decoders.h"
#include "player/driver_dvb.h"

namespace tool {

namespace {

Picture ToPicture(const DvbsubtPageRegion &r) {
  Picture pic;
  pic.x = r.u16X;
  pic.y = r.u16Y;
  pic.width = r.u16Width;
  pic.height = r.u16Height;
  pic.id = r.u8RegionId;
  pic.rgba.resize(static_cast<size_t>(r.u16Width) * r.u16Height * 4);
  uint8_t *out = pic.rgba.data();
  for (uint32_t y = 0; y < r.u16Height; ++y) {
    const uint8_t *row = r.pu8Pixels + static_cast<size_t>(y) * r.u16Stride;
    for (uint32_t x = 0; x < r.u16Width; ++x, out += 4) {
      const uint8_t *e = r.pu8Palette + row[x] * 4u;
      out[0] = e[0];
      out[1] = e[1];
      out[2] = e[2];
      out[3] = e[3];  // alpha already
    }
  }
  return pic;
}

// Ends the open event at @p ms unless it ended earlier.
void EndAt(Event *ev, int64_t ms) {
  if (ev == nullptr || ms == kNoTime) return;
  if (ev->end_ms == kNoTime || ev->end_ms > ms) ev->end_ms = ms;
}

}  // namespace

bool DecodeDvbPage(const Track &track, DecodeContext &ctx, std::string *error) {
  player::DvbPageDriver driver(track.composition_page, track.ancillary_page);
  // Only a choice is passed on: without one the handle keeps its own default.
  if ((ctx.matrix != SUBDEC_MATRIX_AUTO || ctx.range != SUBDEC_RANGE_LIMITED) &&
      driver.SetColourSpace(ctx.matrix, ctx.range) != 0) {
    *error = "the DVB page handle refused the colour space";
    return false;
  }
  bool shown = false;  // the last emitted event shows a page
  std::vector<LogLine> pending;
  while (const Packet *pkt = ctx.NextPacket()) {
    ctx.log->Begin();
    const int32_t rc = driver.Decode(pkt->data, pkt->pts_ms);
    std::vector<LogLine> log = ctx.log->End();
    pending.insert(pending.end(), log.begin(), log.end());
    if (driver.create_failed()) {
      *error = "cannot create a DVB page handle";
      return false;
    }
    if (!player::DvbPageDriver::Output(rc)) continue;
    const DvbsubtPage &page = driver.page();

    const int64_t end = pkt->pts_ms == kNoTime ? kNoTime : pkt->pts_ms + page.u32TimeOutMs;
    if (page.u32RegionNum != 0 && !page.bChanged && shown) {
      // The same page again: its event stays up, the time-out starts anew.
      Event *last = ctx.Last();
      if (last != nullptr) {
        if (end != kNoTime) last->end_ms = end;
        last->log.insert(last->log.end(), pending.begin(), pending.end());
        pending.clear();
        continue;
      }
    }
    if (!page.bChanged && page.u32RegionNum == 0) continue;  // nothing was up
    if (shown) EndAt(ctx.Last(), pkt->pts_ms);

    Event ev;
    ev.start_ms = pkt->pts_ms;
    ev.display_width = page.u16DisplayWidth;
    ev.display_height = page.u16DisplayHeight;
    ev.result = rc;
    for (uint32_t i = 0; i < page.u32RegionNum; ++i)
      ev.pictures.push_back(ToPicture(page.pstRegion[i]));
    if (!ev.pictures.empty()) ev.end_ms = end;
    ev.log = std::move(pending);
    pending.clear();
    ev.damaged = HasErrorLine(ev.log) || page.bDamaged != 0;
    ev.matrix = page.u8Matrix;
    ev.range = page.u8Range;
    shown = !ev.pictures.empty();
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
