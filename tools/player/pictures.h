// SPDX-License-Identifier: BSD-2-Clause
// Synthetic subtitle pictures for the benchmarks and tests: palette-index bitmaps that
// look like what real streams carry (mostly transparent, blocky outlined text,
// or a busy full-screen graphic), so run lengths are realistic.
#ifndef SUBDEC_PLAYER_PICTURES_H
#define SUBDEC_PLAYER_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

struct IndexImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;  // width * height palette indices, row by row
};

// Lines of outlined text centred in a width x height box: index 0 transparent,
// 1 fill, 2 outline, and with colours > 3 the outline's inner edge shaded with
// indices 3 .. colours-1 (the anti-aliasing of a real renderer).
IndexImage MakeTextImage(int width, int height, int lines, int colours, uint32_t seed = 1);

// A full-screen graphic: colour bands of varying run length over the whole
// picture with text on top, using indices 0 .. colours-1.
IndexImage MakeBusyImage(int width, int height, int colours, uint32_t seed = 7);

// Number of maximal same-colour runs, a measure of how much work an RLE has.
size_t CountRuns(const IndexImage &img);

// The fills a run-length decoder makes for the picture, one per code: runs
// split at maxRun, and runs of at most `singles` pixels of a colour other
// than 0 written as that many one-pixel codes (PGS writes them so).
struct Fill {
  uint32_t offset, length;
  uint8_t colour;
};
std::vector<Fill> CodeFills(const IndexImage &img, uint32_t maxRun, uint32_t singles);

}  // namespace player

#endif
