// SPDX-License-Identifier: BSD-2-Clause
// PGS: packets go into one epoch decoder handle in stream order; every
// finished display set becomes one event with a picture per composition
// object, each at its own position with its own forced flag. --legacy runs
// the first-generation entry point instead (decode_pgs_legacy.cc).
#include <string>

#include "decoders.h"
#include "player/driver_pgs.h"

namespace tool {

bool DecodePgsLegacy(const Track &track, DecodeContext &ctx, std::string *error);

namespace {

Picture ToPicture(const PgsEpochPicture &p, const uint32_t *palette) {
  Picture pic;
  pic.x = static_cast<int>(p.x);
  pic.y = static_cast<int>(p.y);
  pic.width = static_cast<int>(p.width);
  pic.height = static_cast<int>(p.height);
  pic.forced = p.forced != 0;
  pic.id = static_cast<int>(p.object_id);
  pic.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  uint8_t *px = pic.rgba.data();
  for (uint32_t row = 0; row < p.height; ++row) {
    const uint8_t *line = p.pixels + static_cast<size_t>(row) * p.stride;
    for (uint32_t x = 0; x < p.width; ++x, px += 4) {
      const uint32_t argb = palette[line[x]];
      px[0] = static_cast<uint8_t>(argb >> 16);
      px[1] = static_cast<uint8_t>(argb >> 8);
      px[2] = static_cast<uint8_t>(argb);
      px[3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  return pic;
}

}  // namespace

bool DecodePgs(const Track &track, DecodeContext &ctx, std::string *error) {
  if (ctx.legacy) return DecodePgsLegacy(track, ctx, error);
  player::PgsEpochDriver driver;
  if (!driver.ok()) {
    *error = "cannot create the PGS decoder";
    return false;
  }
  // Only a choice is passed on: without one the handle keeps its own default.
  if ((ctx.matrix != SUBDEC_MATRIX_AUTO || ctx.range != SUBDEC_RANGE_LIMITED) &&
      driver.SetColourSpace(ctx.matrix, ctx.range) != 0) {
    *error = "the PGS decoder refused the colour space";
    return false;
  }
  std::vector<LogLine> pending;  // lines of the packets of the display set being gathered
  while (const Packet *packet = ctx.NextPacket()) {
    ctx.log->Begin();
    // The time stamp goes through the decoder unchanged, kNoTime included.
    const int result = driver.Decode(packet->data, packet->pts_ms);
    std::vector<LogLine> lines = ctx.log->End();
    pending.insert(pending.end(), lines.begin(), lines.end());
    if (!player::PgsEpochDriver::Output(result)) continue;
    const PgsDisplaySet &ds = driver.display_set();
    Event ev;
    ev.result = result;
    ev.log = std::move(pending);
    pending.clear();
    ev.damaged = HasErrorLine(ev.log) || ds.damaged != 0;
    ev.start_ms = ds.pts;
    ev.display_width = static_cast<int>(ds.video_width);
    ev.display_height = static_cast<int>(ds.video_height);
    ev.matrix = ds.matrix;
    ev.range = ds.range;
    ev.frame_rate_num = ds.frame_rate_num;
    ev.frame_rate_den = ds.frame_rate_den;
    for (uint32_t i = 0; i < ds.picture_count; ++i) {
      ev.pictures.push_back(ToPicture(ds.pictures[i], ds.palette));
      ev.pictures.back().damaged = (ds.damaged >> i & 1u) != 0;
    }
    // A display set lasts until the next one, a clearing one included.
    if (Event *previous = ctx.Last()) previous->end_ms = ev.start_ms;
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
