// SPDX-License-Identifier: BSD-2-Clause
// Captions as a PGS stream (.sup): every caption an epoch of its own, with a
// window per object, one palette, its objects (split over segments where
// their data is longer than one), and a clearing display set at its end.
#ifndef SUBDEC_CONVERT_SUP_WRITER_H
#define SUBDEC_CONVERT_SUP_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "caption.h"

namespace conv {

constexpr int kPgsMaxObjectSide = 4096;
constexpr int kPgsMaxObjects = 2;

struct SupStats {
  int display_sets = 0;
  int objects = 0;
  int split_objects = 0;  // objects over more than one segment
  int reduced = 0;        // captions whose colours were cut to 256
  int merged = 0;         // captions of more regions than objects, merged
};

// Run-length codes of one object, every line ended by 00 00.
std::vector<uint8_t> PgsRunLengths(const std::vector<uint8_t> &index, int width, int height);

// The whole .sup file; false with @p error for a caption the format cannot
// carry (an object wider or higher than 4096, a position beyond the canvas).
bool WriteSup(const CaptionTrack &track, std::vector<uint8_t> *file, SupStats *stats,
              std::string *error);

}  // namespace conv

#endif  // SUBDEC_CONVERT_SUP_WRITER_H
