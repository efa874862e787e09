// SPDX-License-Identifier: BSD-2-Clause
// DVD sub-pictures with the first-generation entry point (--legacy): one
// IdxsubDecode per packet, colours from the .idx text.
#include <cstring>
#include <string>

#include "decoders.h"
#include "idxsub_display.h"
#include "player/driver_dvd.h"
#include "player/idx_header.h"
#include "player/packet_scan.h"

namespace tool {

namespace {

// SPU dates tick at 1024/90000 s; the decoder reports the stop time in tenths of a tick.
int64_t StopUnitsToMs(uint32_t units) { return (static_cast<int64_t>(units) * 1024 + 450) / 900; }

}  // namespace

bool DecodeIdxsubLegacy(const Track &track, DecodeContext &ctx, std::string *error) {
  (void)error;
  const player::IdxHeader header = IdxsubHeader(track, ctx.palette);
  player::IdxsubDriver driver(header);

  int display_w = 0, display_h = 0;
  IdxsubDisplaySize(header, track, &display_w, &display_h);

  while (const Packet *packet = ctx.NextPacket()) {
    const Packet &pkt = *packet;
    Event ev;
    ev.start_ms = pkt.pts_ms;
    ev.display_width = display_w;
    ev.display_height = display_h;
    player::SpuControl control = player::ScanSpuControl(pkt.data);

    ctx.log->Begin();
    ev.result = driver.Decode(pkt.data, pkt.pts_ms);
    ev.log = ctx.log->End();
    const IdxSubInfo &out = driver.output();
    ev.damaged = ev.result != 0 || HasErrorLine(ev.log);

    if (ev.result == 0 && out.pu8PicData != nullptr && out.s32Width > 0 && out.s32Height > 0) {
      if (out.u32Duration > 0) ev.end_ms = ev.start_ms + StopUnitsToMs(out.u32Duration);
      ev.pictures.emplace_back();
      Picture &pic = ev.pictures.back();
      pic.forced = control.forced;
      if (control.has_area) {
        pic.x = control.left;
        pic.y = control.top;
      }
      pic.width = out.s32Width;
      pic.height = out.s32Height;
      pic.rgba.resize(static_cast<size_t>(pic.width) * pic.height * 4);
      uint8_t colour[4][4];
      for (int c = 0; c < 4; ++c) {
        // Written most significant byte first: red, green, blue, then the alpha.
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&out.au32Palette[c]);
        memcpy(colour[c], b, 4);
      }
      const size_t n = static_cast<size_t>(pic.width) * pic.height;
      for (size_t p = 0; p < n && p < out.u32PicSize; ++p)
        memcpy(&pic.rgba[p * 4], colour[out.pu8PicData[p] & 3], 4);
    }
    // Without a stop command a picture lasts until the next one.
    Event *previous = ctx.Last();
    if (previous != nullptr && previous->end_ms == kNoTime) previous->end_ms = ev.start_ms;
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
