// A PGS (Blu-ray presentation graphics) encoder for benchmark and test inputs: the
// run-length coder and the five segment kinds of a display set.
#ifndef SUBDEC_PLAYER_PGS_WRITER_H
#define SUBDEC_PLAYER_PGS_WRITER_H

#include <cstdint>
#include <vector>

#include "player/bytes.h"
#include "player/pictures.h"

namespace player {

// Run-length codes of the picture, every line ended by 00 00.
Bytes PgsRleEncode(const IndexImage &img);

struct PgsDisplaySetLayout {
  int videoWidth = 1920;
  int videoHeight = 1080;
  int x = 0, y = 0;          // object position
  int colours = 4;           // palette entries written (index 0 transparent)
  uint16_t composition = 0;  // composition number
};

// One segment (type, 16-bit length, payload) per element, as libavformat's
// .sup demuxer hands them over: presentation, window, palette, object
// (split into continuation segments when its data exceeds a segment), end.
std::vector<Bytes> PgsDisplaySet(const IndexImage &img, const PgsDisplaySetLayout &layout);

// The display set that clears the screen: presentation without objects,
// window, end.
std::vector<Bytes> PgsClearSet(const PgsDisplaySetLayout &layout);

// Appends segments to a .sup file image ("PG", 90 kHz pts and dts, segment).
void AppendSup(Bytes &file, const std::vector<Bytes> &segments, uint32_t pts90k);

}  // namespace player

#endif
