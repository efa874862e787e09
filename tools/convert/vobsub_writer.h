// SPDX-License-Identifier: BSD-2-Clause
// Captions as a VobSub pair: the .sub (DVD sub-picture units in MPEG program
// stream packs) and the .idx (size, origin, 16-colour palette, language and
// one timestamp with its file position per picture).
#ifndef SUBDEC_CONVERT_VOBSUB_WRITER_H
#define SUBDEC_CONVERT_VOBSUB_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "caption.h"
#include "quantise.h"

namespace conv {

// One sub-picture unit: the four codes' palette entries and contrasts
// (code order: background, pattern, emphasis 1, emphasis 2), shown at (x, y)
// for @p duration_ms; forced pictures start with the forced-display command.
struct SpuPicture {
  int x = 0, y = 0, width = 0, height = 0;
  const std::vector<uint8_t> *codes = nullptr;  // 0-3, width * height
  uint8_t entry[4] = {0, 0, 0, 0};
  uint8_t contrast[4] = {0, 0, 0, 0};
  int64_t duration_ms = 0;
  bool forced = false;
};

// Empty when the unit would not fit its 16-bit size.
std::vector<uint8_t> EncodeSpu(const SpuPicture &picture);

struct VobsubStats {
  int pictures = 0;
  int reduced = 0;  // pictures of more than four colours
  ColourError worst;
  double mean_error = 0;    // over all pictures, per channel
  int palette_colours = 0;  // distinct colours before the 16-entry cut
};

bool WriteVobsub(const CaptionTrack &track, std::vector<uint8_t> *sub, std::string *idx,
                 VobsubStats *stats, std::string *error);

}  // namespace conv

#endif  // SUBDEC_CONVERT_VOBSUB_WRITER_H
