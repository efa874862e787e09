// SPDX-License-Identifier: BSD-2-Clause
// dvd1: IdxsubDecode once per packet with the colours of the track's .idx
// header (player::IdxsubDriver), no duration limit, the command's time
// stamp. An event is a call that returned 0 with a picture.
#include <string>

#include "player/driver_dvd.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunDvd1(const player::Track &track, Rows *rows) {
  player::IdxsubDriver driver(
      player::ParseIdxHeader(std::string(track.extradata.begin(), track.extradata.end())));
  const Tally tally = EveryPacket(
      track, [&](const player::Packet &pkt) { return driver.Decode(pkt.data, pkt.pts_ms); },
      [&](size_t i, const player::Packet &, int32_t rc, Tally *t) {
        const IdxSubInfo &out = driver.output();
        if (rc == 0 && out.pu8PicData != nullptr) {
          rows->Add("event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
                    " t=" + std::to_string(static_cast<int64_t>(out.u64Pts)) + " dur=" +
                    std::to_string(out.u32Duration) + " head=" + std::to_string(out.u32Head) +
                    " xy=" + std::to_string(out.s32X) + "," + std::to_string(out.s32Y) +
                    " w=" + std::to_string(out.s32Width) + " h=" + std::to_string(out.s32Height) +
                    " size=" + std::to_string(out.u32PicSize) +
                    " pal=" + HashOf(out.au32Palette, 4 * sizeof out.au32Palette[0]) +
                    " pix=" + HashOf(out.pu8PicData, out.u32PicSize));
        }
      });
  rows->Add(TrackRow(tally));
}

}  // namespace expected
