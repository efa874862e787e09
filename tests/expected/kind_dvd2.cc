// SPDX-License-Identifier: BSD-2-Clause
// dvd2: the disc-picture decoder (IdxsubDecoder), one handle per track, the
// 16 colours of the track's .idx header or none, lent pixels. An event is a
// call that returned 0; its row has the times, forced flag, area, colours at
// the start, the colour changes, the pixels, the canvas and the damage flag
// (when set).
#include <string>

#include "player/driver_dvd.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunDvd2(const player::Track &track, Rows *rows) {
  const player::IdxHeader header =
      player::ParseIdxHeader(std::string(track.extradata.begin(), track.extradata.end()));
  player::IdxsubDecoderDriver driver(header);
  Tally tally;
  if (driver.ok()) {
    tally = EveryPacket(
        track, [&](const player::Packet &pkt) { return driver.Decode(pkt.data, pkt.pts_ms); },
        [&](size_t i, const player::Packet &, int32_t rc, Tally *t) {
          if (!player::IdxsubDecoderDriver::Output(rc)) return;
          const IdxsubPicture &pic = driver.picture();
          Hash changes;
          for (uint32_t c = 0; c < pic.u32ChangeCount; ++c) {
            changes.U32(static_cast<uint32_t>(pic.astChange[c].s32AtMs));
            changes.Add(pic.astChange[c].au8Rgba, sizeof pic.astChange[c].au8Rgba);
          }
          rows->Add(
              "event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
              " t=" + std::to_string(static_cast<int64_t>(pic.u64Pts)) +
              " start=" + std::to_string(pic.s32StartMs) + " end=" + std::to_string(pic.s32EndMs) +
              " forced=" + std::to_string(pic.bForced) + " xy=" + std::to_string(pic.s32X) + "," +
              std::to_string(pic.s32Y) + " w=" + std::to_string(pic.s32Width) +
              " h=" + std::to_string(pic.s32Height) + " rgba=" + HashOf(pic.au8Rgba, 16) +
              " changes=" + std::to_string(pic.u32ChangeCount) + "/" + changes.Hex() +
              " pix=" + HashOf(pic.pu8Pixels, static_cast<size_t>(pic.s32Width) * pic.s32Height) +
              " canvas=" + std::to_string(pic.u16CanvasWidth) + "x" +
              std::to_string(pic.u16CanvasHeight) + (pic.bDamaged != 0 ? " damaged=1" : ""));
        });
  }
  rows->Add(TrackRow(tally));
}

}  // namespace expected
