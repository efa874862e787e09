// SPDX-License-Identifier: BSD-2-Clause
// The DVD sub-picture unit encoder of the repository: the 2-bit run-length
// coding of both fields and a control area of two sequences (show, then
// stop). The benchmark and test inputs and `subdec convert` all write units
// with it, so the coding exists once.
#ifndef SUBDEC_PLAYER_SPU_WRITER_H
#define SUBDEC_PLAYER_SPU_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/bytes.h"
#include "player/pictures.h"

namespace player {

// What the control area says about the picture.
struct SpuLayout {
  int x = 0, y = 0;  // top-left on the display
  // Palette entry and contrast (0 transparent - 15 opaque) of codes 0-3,
  // in code order: background, pattern, emphasis 1, emphasis 2.
  uint8_t entry[4] = {3, 2, 1, 0};
  uint8_t contrast[4] = {0, 15, 15, 15};
  uint16_t stop_ticks = 300;  // when the stop command runs, in 1024/90000 s
  bool forced = false;        // a forced start display instead of a start display
};

// The ticks of a unit shown for @p duration_ms, rounded, at most 0xFFFF.
uint16_t SpuStopTicks(int64_t duration_ms);

// One whole unit (its first word is its size) for @p height lines of
// @p width codes 0-3, @p stride bytes apart. Each line's final run of code 0
// is the to-end-of-line code (readers take the first such code's colour for
// the background, so other codes are run-coded to the end). Empty when the
// unit would exceed 65535 bytes.
Bytes SpuEncode(const uint8_t *codes, int width, int height, size_t stride,
                const SpuLayout &layout);

// The same for a picture shown at (x, y) with entries 0x0123, contrasts
// 0xFFF0 and a stop at @p stopDate.
Bytes SpuEncode(const IndexImage &img, int x, int y, uint16_t stopDate = 300);

}  // namespace player

#endif
