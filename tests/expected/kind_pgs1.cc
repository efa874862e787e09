// SPDX-License-Identifier: BSD-2-Clause
// pgs1: one PgsSubDecode handle per track, every packet in stream order with
// the command's time stamp (milliseconds, 0 when the container has none). An
// event is a call that returned 2.
#include "player/driver_pgs.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunPgs1(const player::Track &track, Rows *rows) {
  player::PgsSubDriver driver;
  if (!driver.ok()) {
    rows->Add("track create-failed");
    return;
  }
  const Tally tally = EveryPacket(
      track, [&](const player::Packet &pkt) { return driver.Decode(pkt.data, pkt.pts_ms); },
      [&](size_t i, const player::Packet &, int32_t rc, Tally *t) {
        const PgsSubData &sub = driver.output();
        if (rc == 2) {
          const PgsBitmapFormat &f = sub.format;
          Hash palette;
          for (uint32_t c = 0; f.palette != nullptr && c < f.color_count; ++c)
            palette.U32(f.palette[c]);
          rows->Add("event " + std::to_string(++t->events) + " pkt=" + std::to_string(i) +
                    " t=" + std::to_string(sub.data.pts) + " x=" + std::to_string(f.x) +
                    " y=" + std::to_string(f.y) + " w=" + std::to_string(f.width) +
                    " h=" + std::to_string(f.height) + " video=" + std::to_string(f.video_width) +
                    "x" + std::to_string(f.video_height) +
                    " bpp=" + std::to_string(f.bits_per_pixel) + "/" +
                    std::to_string(f.bits_per_color) + " colours=" + std::to_string(f.color_count) +
                    " size=" + std::to_string(sub.data.size) +
                    " pal=" + (f.palette != nullptr ? palette.Hex() : "-") +
                    " pix=" + HashOf(sub.data.pixels, sub.data.size));
        }
      });
  rows->Add(TrackRow(tally));
}

}  // namespace expected
