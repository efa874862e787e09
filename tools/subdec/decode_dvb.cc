// SPDX-License-Identifier: BSD-2-Clause
// DVB subtitles with --legacy: one DvbsubtDecode per PES payload; the page
// comes back through DvbsubtCallback into a DvbsubtOutput. Without the option
// the page-keeping handle runs (decode_dvb_page.cc).
#include <cstring>
#include <string>

#include "decoders.h"
#include "player/driver_dvb.h"

namespace tool {

namespace {

// Entries decoded from the stream carry 255 - T in their fourth byte, the
// default tables carry T itself. A palette that is byte for byte one of the
// default tables (the rest of the record untouched) is read the second way.
bool IsDefaultPalette(const uint8_t *palette) {
  for (uint32_t depth : {2u, 4u, 8u}) {
    const uint8_t *table = reinterpret_cast<const uint8_t *>(GetXBitDefaultClut(depth));
    uint32_t size = GetXBitDefaultClutSize(depth);
    if (table == nullptr || size == 0 || size > 1024) continue;
    if (memcmp(palette, table, size) != 0) continue;
    bool rest_clear = true;
    for (uint32_t i = size; i < 1024 && rest_clear; ++i) rest_clear = palette[i] == 0;
    if (rest_clear) return true;
  }
  return false;
}

}  // namespace

bool DecodeDvb(const Track &track, DecodeContext &ctx, std::string *error) {
  // The page-keeping handle unless --legacy asks for DvbsubtDecode.
  if (!ctx.legacy) return DecodeDvbPage(track, ctx, error);
  player::DvbDecodeDriver driver;
  while (const Packet *packet = ctx.NextPacket()) {
    const Packet &pkt = *packet;
    Event ev;
    ev.start_ms = pkt.pts_ms;

    ctx.log->Begin();
    ev.result = driver.DecodePacket(pkt.data, track.composition_page, track.ancillary_page);
    ev.log = ctx.log->End();
    const DvbsubtOutput &out = driver.output();
    ev.damaged = ev.result != 0 || HasErrorLine(ev.log);

    ev.display_width = static_cast<int>(out.u32DisplayWidth);
    ev.display_height = static_cast<int>(out.u32DisplayHeight);
    // DvbsubtCallback always writes the bit depth: zero means the decoder
    // delivered nothing for this payload (an empty page it does not report).
    const bool delivered = driver.delivered();
    if (ev.start_ms != kNoTime && delivered)
      ev.end_ms = ev.start_ms + static_cast<int64_t>(out.u32Duration);
    if (out.pu8Data != nullptr && out.u32Width > 0 && out.u32Height > 0 && out.u32Width <= 8192 &&
        out.u32Height <= 8192) {
      const bool stored_t = IsDefaultPalette(out.au8Palette);
      ev.pictures.emplace_back();
      Picture &pic = ev.pictures.back();
      pic.x = static_cast<int>(out.u32X);
      pic.y = static_cast<int>(out.u32Y);
      pic.width = static_cast<int>(out.u32Width);
      pic.height = static_cast<int>(out.u32Height);
      const size_t n = static_cast<size_t>(pic.width) * pic.height;
      pic.rgba.resize(n * 4);
      for (size_t p = 0; p < n; ++p) {
        const uint8_t *entry = &out.au8Palette[out.pu8Data[p] * 4];
        uint8_t *px = &pic.rgba[p * 4];
        px[0] = entry[0];
        px[1] = entry[1];
        px[2] = entry[2];
        px[3] = stored_t ? static_cast<uint8_t>(255 - entry[3]) : entry[3];
      }
    }
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
