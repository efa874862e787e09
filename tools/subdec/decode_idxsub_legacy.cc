// SPDX-License-Identifier: BSD-2-Clause
// DVD sub-pictures with the first-generation entry point (--legacy): one
// IdxsubDecode per packet, colours from the .idx text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoders.h"
#include "idxsub_display.h"
#include "player/idx_header.h"
#include "player/packet_scan.h"
#include "subdec/idxsub.h"

namespace tool {

namespace {

// SPU dates tick at 1024/90000 s; the decoder reports the stop time in tenths of a tick.
int64_t StopUnitsToMs(uint32_t units) { return (static_cast<int64_t>(units) * 1024 + 450) / 900; }

}  // namespace

bool DecodeIdxsubLegacy(const Track &track, DecodeContext &ctx, std::string *error) {
  (void)error;
  player::IdxHeader header =
      player::ParseIdxHeader(std::string(track.extradata.begin(), track.extradata.end()));
  // The decoder wants the colour in the upper 24 bits with a zero low byte.
  // Without a palette every entry is the same, which makes the decoder fall
  // back to its own four g_defaultColor colours.
  uint32_t colours[16] = {0};
  if (header.has_palette)
    for (int i = 0; i < 16; ++i) colours[i] = header.palette[i] << 8;

  int display_w = 0, display_h = 0;
  IdxsubDisplaySize(header, track, &display_w, &display_h);

  while (const Packet *packet = ctx.NextPacket()) {
    const Packet &pkt = *packet;
    Event ev;
    ev.start_ms = pkt.pts_ms;
    ev.display_width = display_w;
    ev.display_height = display_h;
    player::SpuControl control = player::ScanSpuControl(pkt.data);

    IdxPacket in;
    memset(&in, 0, sizeof in);
    in.u32Len = static_cast<uint32_t>(pkt.data.size());
    in.pu8Addr = pkt.data.data();
    in.u64Pts = static_cast<uint64_t>(pkt.pts_ms);
    in.u32Duration = UINT32_MAX;  // no limit from the player side
    IdxSubInfo out;
    memset(&out, 0, sizeof out);

    ctx.log->Begin();
    ev.result = IdxsubDecode(&in, &out, colours);
    ev.log = ctx.log->End();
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
    free(out.pu8PicData);
    // Without a stop command a picture lasts until the next one.
    Event *previous = ctx.Last();
    if (previous != nullptr && previous->end_ms == kNoTime) previous->end_ms = ev.start_ms;
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
