// SPDX-License-Identifier: BSD-2-Clause
// DVD sub-pictures: one disc-picture decoder handle per track, colours from
// the .idx text (or none). A unit becomes one event per stretch of constant
// colours: the first from its start, one more at each colour change a later
// control sequence makes, and a clearing event where it stops before a later
// start. --legacy runs the first-generation entry point instead
// (decode_idxsub_legacy.cc).
#include <cstring>
#include <string>

#include "decoders.h"
#include "idxsub_display.h"
#include "player/driver_dvd.h"
#include "player/idx_header.h"

namespace tool {

bool DecodeIdxsubLegacy(const Track &track, DecodeContext &ctx, std::string *error);

namespace {

Picture ToPicture(const IdxsubPicture &p, const uint8_t rgba[4][4]) {
  Picture pic;
  pic.x = p.s32X;
  pic.y = p.s32Y;
  pic.width = p.s32Width;
  pic.height = p.s32Height;
  pic.forced = p.bForced != 0;
  const size_t n = static_cast<size_t>(p.s32Width) * p.s32Height;
  pic.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) memcpy(&pic.rgba[i * 4], rgba[p.pu8Pixels[i] & 3], 4);
  return pic;
}

bool Visible(const uint8_t rgba[4][4]) {
  return rgba[0][3] != 0 || rgba[1][3] != 0 || rgba[2][3] != 0 || rgba[3][3] != 0;
}

}  // namespace

bool DecodeIdxsub(const Track &track, DecodeContext &ctx, std::string *error) {
  if (ctx.legacy) return DecodeIdxsubLegacy(track, ctx, error);
  const player::IdxHeader header = IdxsubHeader(track, ctx.palette);
  int display_w = 0, display_h = 0;
  IdxsubDisplaySize(header, track, &display_w, &display_h);
  player::IdxsubDecoderDriver driver(header);
  if (!driver.ok()) {
    *error = "cannot create the DVD decoder";
    return false;
  }
  // Without a size: line (which the driver passes on) the video of the file
  // (Matroska's track, a program stream's picture) tells NTSC from PAL:
  // sub-pictures are drawn on the disc's 720-wide display whatever the
  // video's width. Video of another height (a re-encoded copy) says nothing
  // of the sub-pictures' grid: the decoder's default for the stream holds.
  if (header.width <= 0 || header.height <= 0) {
    const int lines = track.video_height;
    const uint32_t display = lines == 480 || lines == 240   ? 480u
                             : lines == 576 || lines == 288 ? 576u
                                                            : 0u;
    if (display != 0) driver.SetCanvas(720, display);
  }
  while (const Packet *packet = ctx.NextPacket()) {
    ctx.log->Begin();
    const int32_t rc = driver.Decode(packet->data, packet->pts_ms);
    const bool output = player::IdxsubDecoderDriver::Output(rc);
    const IdxsubPicture &pic = driver.picture();
    Event ev;
    ev.log = ctx.log->End();
    ev.result = rc;
    ev.damaged = !output || HasErrorLine(ev.log) || pic.bDamaged != 0;
    // The canvas the decoder names (the one it was given, else what the
    // unit's position implies), else what the track says.
    const bool canvas = output && pic.u16CanvasWidth != 0 && pic.u16CanvasHeight != 0;
    const int canvas_w = canvas ? pic.u16CanvasWidth : display_w;
    const int canvas_h = canvas ? pic.u16CanvasHeight : display_h;
    ev.display_width = canvas_w;
    ev.display_height = canvas_h;
    const int64_t base = packet->pts_ms == kNoTime ? 0 : packet->pts_ms;
    ev.start_ms = output ? base + pic.s32StartMs : packet->pts_ms;
    // Without a stop command a picture lasts until the next one.
    Event *previous = ctx.Last();
    if (previous != nullptr && previous->end_ms == kNoTime) previous->end_ms = ev.start_ms;
    if (!output) {
      ctx.Emit(std::move(ev));
      continue;
    }
    const int64_t end = pic.s32EndMs >= 0 ? base + pic.s32EndMs : kNoTime;
    const uint8_t(*colours)[4] = pic.au8Rgba;
    for (uint32_t c = 0; c <= pic.u32ChangeCount; ++c) {
      if (c > 0) {
        Event next;
        next.display_width = canvas_w;
        next.display_height = canvas_h;
        next.damaged = pic.bDamaged != 0;
        next.start_ms = base + pic.astChange[c - 1].s32AtMs;
        colours = pic.astChange[c - 1].au8Rgba;
        ev = std::move(next);
      }
      // NOLINTNEXTLINE(bugprone-use-after-move): for c > 0 it was assigned anew above
      ev.end_ms = c < pic.u32ChangeCount ? base + pic.astChange[c].s32AtMs : end;
      // A stretch where the display is stopped clears the screen.
      if (Visible(colours) || c == 0) {
        ev.pictures.push_back(ToPicture(pic, colours));
        ev.pictures.back().damaged = pic.bDamaged != 0;
      }
      ctx.Emit(std::move(ev));
    }
  }
  return true;
}

}  // namespace tool
