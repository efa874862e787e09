// SPDX-License-Identifier: BSD-2-Clause
// The display size both DVD drivers give their events.
#ifndef SUBDEC_TOOL_IDXSUB_DISPLAY_H
#define SUBDEC_TOOL_IDXSUB_DISPLAY_H

#include "player/idx_header.h"
#include "track.h"

namespace tool {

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
