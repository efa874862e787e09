// SPDX-License-Identifier: BSD-2-Clause
// The text header of a VobSub track (.idx, or the codec private data a
// demuxer hands over as extradata).
#ifndef SUBDEC_PLAYER_IDX_HEADER_H
#define SUBDEC_PLAYER_IDX_HEADER_H

#include <cstdint>
#include <string>

namespace player {

struct IdxHeader {
  bool has_palette = false;
  uint32_t palette[16] = {0};  // 0xRRGGBB as written in the text
  int width = 0, height = 0;   // from "size:", 0 when absent
};

// One rule for every program: "size:" and "palette:" count only at the start
// of a line (any case), so a comment that mentions them is no header line; a
// palette counts only when all 16 colours are there, since a partial one
// would colour the picture with a mix of the file's and invented colours.
IdxHeader ParseIdxHeader(const std::string &text);

// The colour table IdxsubDecode takes: each 0xRRGGBB in the upper 24 bits of
// its word. Without a palette every entry is 0, which makes the decoder fall
// back to its own four colours.
void IdxDecoderColours(const IdxHeader &header, uint32_t colours[16]);

}  // namespace player

#endif  // SUBDEC_PLAYER_IDX_HEADER_H
