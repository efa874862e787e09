// SPDX-License-Identifier: BSD-2-Clause
// A DVD sub-picture unit encoder for benchmark and test inputs: the 2-bit run-length
// coding of both fields and a two-sequence control area.
#ifndef SUBDEC_PLAYER_SPU_WRITER_H
#define SUBDEC_PLAYER_SPU_WRITER_H

#include <cstdint>
#include <vector>

#include "player/bytes.h"
#include "player/pictures.h"

namespace player {

// One whole SPU (its first word is its size) for a picture of colour codes
// 0-3 shown at (x, y), with palette indices 0x0123 and alpha 0xFFF0.
// Fails (empty result) when the unit would exceed 65535 bytes.
Bytes SpuEncode(const IndexImage &img, int x, int y, uint16_t stopDate = 300);

}  // namespace player

#endif
