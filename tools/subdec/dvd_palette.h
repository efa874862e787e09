// SPDX-License-Identifier: BSD-2-Clause
// DVD colours from outside the stream (--palette): an .idx, a DVD VTS IFO or
// a list of 16 RRGGBB, and which palette a DVD track was decoded with.
#ifndef SUBDEC_TOOL_DVD_PALETTE_H
#define SUBDEC_TOOL_DVD_PALETTE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "track.h"

namespace tool {

// What --palette takes: a value with a comma is the list of 16 colours
// (RRGGBB, an optional leading #), anything else names an .idx (its
// "palette:" line) or a VTS IFO (the first program chain's colour table).
// Fills @p rgb with 0xRRGGBB; false with a one-line @p problem.
bool ReadPaletteOption(const std::string &value, uint32_t rgb[16], std::string *problem);

// The first program chain's 16 colours of a DVD VTS IFO image, as RGB
// (BT.601, limited range, as a DVD player shows them). False when the data
// is no VTS IFO or its table lies outside @p size.
bool ParseIfoPalette(const uint8_t *data, size_t size, uint32_t rgb[16]);

}  // namespace tool

#endif  // SUBDEC_TOOL_DVD_PALETTE_H
