// SPDX-License-Identifier: BSD-2-Clause
// dvb1: DvbsubtDecode once per packet, on the payload the command cuts
// (player::DvbDecodeDriver with the track's pages). An event is a call whose
// callback ran (the bit depth is set).

#include "player/driver_dvb.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunDvb1(const player::Track &track, Rows *rows) {
  player::DvbDecodeDriver driver;
  const Tally tally = EveryPacket(
      track,
      [&](const player::Packet &pkt) {
        return driver.DecodePacket(pkt.data, track.composition_page, track.ancillary_page);
      },
      [&](size_t i, const player::Packet &pkt, int32_t rc, Tally *t) {
        const DvbsubtOutput &out = driver.output();
        if (driver.delivered()) {
          const size_t n = static_cast<size_t>(out.u32Width) * out.u32Height;
          rows->Add("event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
                    " t=" + Ms(pkt.pts_ms) + " dur=" + std::to_string(out.u32Duration) +
                    " rc=" + std::to_string(rc) + " x=" + std::to_string(out.u32X) +
                    " y=" + std::to_string(out.u32Y) + " w=" + std::to_string(out.u32Width) +
                    " h=" + std::to_string(out.u32Height) +
                    " disp=" + std::to_string(out.u32DisplayWidth) + "x" +
                    std::to_string(out.u32DisplayHeight) +
                    " depth=" + std::to_string(out.u32BitDepth) +
                    " pal=" + HashOf(out.au8Palette, sizeof out.au8Palette) +
                    " pix=" + HashOf(out.pu8Data, n));
        }
      });
  rows->Add(TrackRow(tally));
}

}  // namespace expected
