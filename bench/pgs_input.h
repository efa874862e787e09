// SPDX-License-Identifier: BSD-2-Clause
// The picture the PGS benchmarks decode on a w x h display: either the whole
// display busy with 64 colours, or two lines of text (4 colours) centred
// near the bottom, the common subtitle.
#ifndef SUBDEC_BENCH_PGS_INPUT_H
#define SUBDEC_BENCH_PGS_INPUT_H

#include "player/pgs_writer.h"

namespace bench {

// Sets the display size, colours and position in @p layout.
inline player::IndexImage PgsBenchPicture(int w, int h, bool full,
                                          player::PgsDisplaySetLayout *layout) {
  layout->videoWidth = w;
  layout->videoHeight = h;
  layout->colours = full ? 64 : 4;
  player::IndexImage img =
      full ? player::MakeBusyImage(w, h, 64) : player::MakeTextImage(w * 3 / 5, h / 8, 2, 4);
  layout->x = (w - img.width) / 2;
  layout->y = full ? 0 : h - img.height - h / 20;
  return img;
}

}  // namespace bench

#endif
