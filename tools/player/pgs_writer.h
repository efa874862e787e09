// SPDX-License-Identifier: BSD-2-Clause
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

// A display set that composes several objects, each in its own window, with
// its own position, forced flag and crop rectangle.
struct PgsComposedObject {
  const IndexImage *img = nullptr;
  bool send = true;  // the object's data is in the set (else the epoch's copy is shown)
  uint16_t id = 0;
  uint8_t version = 0;
  uint8_t window = 0;
  int x = 0, y = 0;  // where the (cropped) object is shown
  bool forced = false;
  bool crop = false;
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

struct PgsComposition {
  int videoWidth = 1920;
  int videoHeight = 1080;
  uint16_t composition = 0;
  uint8_t state = 0x80;        // epoch start; 0x40 acquisition point, 0 normal case
  bool paletteUpdate = false;  // a palette-only update: no windows and no object data
  int colours = 4;             // palette 0's entries written (none when 0)
  uint8_t paletteVersion = 0;
  uint8_t alpha = 255;  // of every entry but the transparent 0
  std::vector<PgsComposedObject> objects;
};

// Presentation, windows (unless a palette update), palette, the objects
// that carry an image, end.
std::vector<Bytes> PgsComposedSet(const PgsComposition &c);

// Appends segments to a .sup file image ("PG", 90 kHz pts and dts, segment).
void AppendSup(Bytes &file, const std::vector<Bytes> &segments, uint32_t pts90k);

}  // namespace player

#endif
