// SPDX-License-Identifier: BSD-2-Clause
// pgs2: one epoch decoder handle per track, every packet in stream order with
// the command's time stamp. An event is a call that returned 2; one row per
// display set with the palette's hash, the frame rate and the damaged bits
// (when any), then one row per picture.
#include "player/driver_pgs.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunPgs2(const player::Track &track, Rows *rows) {
  player::PgsEpochDriver driver;
  if (!driver.ok()) {
    rows->Add("track create-failed");
    return;
  }
  const Tally tally = EveryPacket(
      track, [&](const player::Packet &pkt) { return driver.Decode(pkt.data, pkt.pts_ms); },
      [&](size_t i, const player::Packet &, int32_t rc, Tally *t) {
        if (!player::PgsEpochDriver::Output(rc)) return;
        const PgsDisplaySet &ds = driver.display_set();
        Hash palette;
        for (uint32_t c = 0; c < 256; ++c) palette.U32(ds.palette[c]);
        rows->Add(
            "event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
            " t=" + Ms(ds.pts) + " video=" + std::to_string(ds.video_width) + "x" +
            std::to_string(ds.video_height) + " number=" + std::to_string(ds.composition_number) +
            " state=" + std::to_string(ds.composition_state) +
            " pictures=" + std::to_string(ds.picture_count) + " pal=" + palette.Hex() +
            " rate=" + std::to_string(ds.frame_rate_num) + "/" + std::to_string(ds.frame_rate_den) +
            (ds.damaged != 0 ? " damaged=" + std::to_string(ds.damaged) : ""));
        for (uint32_t p = 0; p < ds.picture_count; ++p) {
          const PgsEpochPicture &pic = ds.pictures[p];
          rows->Add("picture " + std::to_string(t->events) + "." + std::to_string(p + 1) +
                    " object=" + std::to_string(pic.object_id) +
                    " window=" + std::to_string(pic.window_id) + " x=" + std::to_string(pic.x) +
                    " y=" + std::to_string(pic.y) + " w=" + std::to_string(pic.width) +
                    " h=" + std::to_string(pic.height) + " forced=" + std::to_string(pic.forced) +
                    " cropped=" + std::to_string(pic.cropped) +
                    " pix=" + HashOfRows(pic.pixels, pic.width, pic.height, pic.stride));
        }
      });
  rows->Add(TrackRow(tally));
}

}  // namespace expected
