// SPDX-License-Identifier: BSD-2-Clause
// dvb1: DvbsubtDecode once per packet, on the payload the command cuts
// (player::DvbPayload with the track's pages). An event is a call whose
// callback ran (the bit depth is set).
#include <cstdlib>
#include <cstring>

#include "player/dvb_payload.h"
#include "subdec/dvb.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunDvb1(const player::Track &track, Rows *rows) {
  Results results;
  int events = 0;
  for (size_t i = 0; i < track.packets.size(); ++i) {
    const player::Packet &pkt = track.packets[i];
    const player::Bytes payload =
        player::DvbPayload(pkt.data, track.composition_page, track.ancillary_page);
    DvbsubtOutput out;
    memset(&out, 0, sizeof out);
    const int32_t rc = DvbsubtDecode(payload.data(), static_cast<uint32_t>(payload.size()), &out);
    results.Add(rc);
    if (out.u32BitDepth != 0) {
      const size_t n = static_cast<size_t>(out.u32Width) * out.u32Height;
      rows->Add("event " + std::to_string(++events) + " pkt=" + std::to_string(i) +
                " t=" + Ms(pkt.pts_ms) + " dur=" + std::to_string(out.u32Duration) +
                " rc=" + std::to_string(rc) + " x=" + std::to_string(out.u32X) +
                " y=" + std::to_string(out.u32Y) + " w=" + std::to_string(out.u32Width) +
                " h=" + std::to_string(out.u32Height) +
                " disp=" + std::to_string(out.u32DisplayWidth) + "x" +
                std::to_string(out.u32DisplayHeight) + " depth=" + std::to_string(out.u32BitDepth) +
                " pal=" + HashOf(out.au8Palette, sizeof out.au8Palette) +
                " pix=" + HashOf(out.pu8Data, n));
    }
    free(out.pu8Data);
  }
  rows->Add("track " + results.Summary() + " events=" + std::to_string(events) + " " +
            LogSummary());
}

}  // namespace expected
