// SPDX-License-Identifier: BSD-2-Clause
// dvb2: the page-keeping handle, one handle per service, each packet's data
// field (without a leading data identifier) with its time stamp. An event is
// a page output: the page row, then one row per region.
#include <string>

#include "player/driver_dvb.h"
#include "player/dvb_payload.h"
#include "tests/expected/kinds.h"

namespace expected {

// Feeds the track's packets in turn to one DvbPageDriver, so page state can carry from packet to
// packet, and writes rows only for calls whose result the driver counts as output.
void RunDvb2(const player::Track &track, Rows *rows) {
  int composition = track.composition_page, ancillary = track.ancillary_page;
  // A negative composition page replaces both ids with the one page DvbTrackPage finds, so the
  // track's own ancillary page is not used then.
  if (composition < 0) composition = ancillary = player::DvbTrackPage(track);
  player::DvbPageDriver driver(composition, ancillary);
  const Tally tally = EveryPacket(
      track, [&](const player::Packet &pkt) { return driver.Decode(pkt.data, pkt.pts_ms); },
      [&](size_t i, const player::Packet &pkt, int32_t rc, Tally *t) {
        // Returning before the increment keeps event numbers consecutive, while pkt= still gives
        // the packet's index in the track.
        if (!player::DvbPageDriver::Output(rc)) return;
        const DvbsubtPage &page = driver.page();
        rows->Add("event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
                  " t=" + Ms(pkt.pts_ms) + " timeout=" + std::to_string(page.u32TimeOutMs) +
                  " disp=" + std::to_string(page.u16DisplayWidth) + "x" +
                  std::to_string(page.u16DisplayHeight) + " changed=" +
                  std::to_string(page.bChanged) + " timedout=" + std::to_string(page.bTimedOut) +
                  " state=" + std::to_string(page.u8PageState) +
                  " version=" + std::to_string(page.u8PageVersion) + " regions=" +
                  std::to_string(page.u32RegionNum) + (page.bDamaged != 0 ? " damaged=1" : ""));
        // The event counter has already moved on, so regions carry their page's number but count
        // from 0: the second event's first region is "region 2.0". A page with no regions leaves
        // just its event row.
        for (uint32_t r = 0; r < page.u32RegionNum; ++r) {
          const DvbsubtPageRegion &g = page.pstRegion[r];
          // The palette hash covers 1024 bytes whatever the region's depth.
          rows->Add("region " + std::to_string(t->events) + "." + std::to_string(r) +
                    " id=" + std::to_string(g.u8RegionId) + " x=" + std::to_string(g.u16X) +
                    " y=" + std::to_string(g.u16Y) + " w=" + std::to_string(g.u16Width) +
                    " h=" + std::to_string(g.u16Height) + " depth=" + std::to_string(g.u8Depth) +
                    " pal=" + HashOf(g.pu8Palette, 1024) +
                    " pix=" + HashOfRows(g.pu8Pixels, g.u16Width, g.u16Height, g.u16Stride));
        }
      });
  // Added even when no packet gave output.
  rows->Add(TrackRow(tally));
}

}  // namespace expected
