// SPDX-License-Identifier: BSD-2-Clause
// What both DVD drivers take from a track: its header (with the colours of
// --palette over the stream's) and the display size of its events.
#ifndef SUBDEC_TOOL_IDXSUB_DISPLAY_H
#define SUBDEC_TOOL_IDXSUB_DISPLAY_H

#include <cstring>
#include <string>

#include "player/idx_header.h"
#include "track.h"

namespace tool {

// The track's .idx text (or codec private data); @p palette, when not
// nullptr, is --palette's 16 0xRRGGBB and replaces the stream's own.
inline player::IdxHeader IdxsubHeader(const Track &track, const uint32_t *palette) {
  player::IdxHeader header =
      player::ParseIdxHeader(std::string(track.extradata.begin(), track.extradata.end()));
  if (palette != nullptr) {
    memcpy(header.palette, palette, sizeof header.palette);
    header.has_palette = true;
  }
  return header;
}

// The .idx size line, else the track's video size, else PAL DVD (the common
// case for VobSub without a size line).
inline void IdxsubDisplaySize(const player::IdxHeader &header, const Track &track, int *width,
                              int *height) {
  *width = header.width != 0 ? header.width : track.video_width;
  *height = header.height != 0 ? header.height : track.video_height;
  if (*width == 0 || *height == 0) {
    *width = 720;
    *height = 576;
  }
}

}  // namespace tool

#endif
