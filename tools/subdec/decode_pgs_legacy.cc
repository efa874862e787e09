// SPDX-License-Identifier: BSD-2-Clause
// PGS with the first-generation entry point (--legacy): packets go into one
// PgsSubDecode handle in stream order; a result of 2 hands over a finished
// display set as one bitmap.
#include <string>

#include "decoders.h"
#include "player/driver_pgs.h"
#include "player/packet_scan.h"

namespace tool {

bool DecodePgsLegacy(const Track &track, DecodeContext &ctx, std::string *error) {
  (void)track;
  player::PgsSubDriver driver;
  if (!driver.ok()) {
    *error = "cannot create the PGS decoder";
    return false;
  }
  bool in_set = false;           // a presentation segment was seen, its set not yet over
  bool forced = false;           // of the display set being gathered
  bool fresh = false;            // that set claims new content (epoch start, acquisition)
  int64_t set_start = kNoTime;   // time of its presentation segment
  std::vector<LogLine> pending;  // lines of the packets of that display set
  while (const Packet *packet = ctx.NextPacket()) {
    const Packet &pkt = *packet;
    player::PgsScan scan = player::ScanPgsPacket(pkt.data);
    if (scan.has_composition) {
      in_set = true;
      forced = scan.forced;
      fresh = scan.composition_state != 0;
      set_start = pkt.pts_ms;
    }

    ctx.log->Begin();
    const int result = driver.Decode(pkt.data, pkt.pts_ms);
    const PgsSubData &sub = driver.output();
    std::vector<LogLine> lines = ctx.log->End();
    pending.insert(pending.end(), lines.begin(), lines.end());
    if (result == 2 || (in_set && scan.has_end)) {
      Event ev;
      ev.result = result;
      ev.log = std::move(pending);
      ev.damaged = HasErrorLine(ev.log);
      if (result == 2) {
        ev.start_ms = sub.data.pts;
        ev.display_width = static_cast<int>(sub.format.video_width);
        ev.display_height = static_cast<int>(sub.format.video_height);
        const uint32_t w = sub.format.width, h = sub.format.height;
        if (sub.data.pixels != nullptr && sub.format.palette != nullptr && w > 0 && h > 0 &&
            w <= 8192 && h <= 8192) {
          ev.pictures.emplace_back();
          Picture &pic = ev.pictures.back();
          pic.x = static_cast<int>(sub.format.x);
          pic.y = static_cast<int>(sub.format.y);
          pic.forced = forced;
          pic.width = static_cast<int>(w);
          pic.height = static_cast<int>(h);
          const size_t n = static_cast<size_t>(w) * h;
          pic.rgba.assign(n * 4, 0);  // pixels the decoder did not produce stay clear
          const uint32_t colours = sub.format.color_count;
          for (size_t p = 0; p < n && p < sub.data.size; ++p) {
            const uint8_t index = sub.data.pixels[p];
            if (index >= colours) continue;
            const uint32_t argb = sub.format.palette[index];
            uint8_t *px = &pic.rgba[p * 4];
            px[0] = static_cast<uint8_t>(argb >> 16);
            px[1] = static_cast<uint8_t>(argb >> 8);
            px[2] = static_cast<uint8_t>(argb);
            px[3] = static_cast<uint8_t>(argb >> 24);
          }
          if (sub.data.size < n) ev.damaged = true;
        }
      } else {
        // The set ended but nothing came out: fine for a clearing set with
        // nothing on screen, a fault for one that brought new content.
        ev.start_ms = set_start;
        if (fresh) ev.damaged = true;
      }
      // A display set lasts until the next one, a clearing one included.
      if (Event *previous = ctx.Last()) previous->end_ms = ev.start_ms;
      ctx.Emit(std::move(ev));
      pending.clear();
      in_set = false;
      forced = false;
    }
  }
  return true;
}

}  // namespace tool
