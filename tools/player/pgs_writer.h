// SPDX-License-Identifier: BSD-2-Clause
// The PGS (Blu-ray presentation graphics) stream encoder of the repository:
// the run-length coder, segments and their .sup framing, and whole display
// sets for benchmark and test inputs. Everything that writes PGS (the test
// and benchmark inputs, the fuzz seeds, `subdec convert`) uses these, so the
// coding exists once.
//
//   PgsRunLengths      the object data of a picture of palette indices
//   PgsSegment         type, 16-bit length, payload
//   PgsObjectSegments  an object's data split over as many segments as it needs
//   AppendSupSegment   one segment in .sup framing ("PG", pts, dts)
//   PgsDisplaySet, PgsClearSet, PgsComposedSet   ready-made display sets
#ifndef SUBDEC_PLAYER_PGS_WRITER_H
#define SUBDEC_PLAYER_PGS_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/bytes.h"
#include "player/pictures.h"

namespace player {

// Segment types.
constexpr uint8_t kPgsPalette = 0x14, kPgsObject = 0x15, kPgsPresentation = 0x16, kPgsWindow = 0x17,
                  kPgsEnd = 0x80;

// Run-length codes of @p height lines of @p width palette indices, @p stride
// bytes apart, every line ended by 00 00. One or two pixels of a colour other
// than 0 are written as themselves, longer runs and every run of 0 as a code;
// runs over 16383 pixels are split.
Bytes PgsRunLengths(const uint8_t *index, int width, int height, size_t stride);

// The same for a whole picture.
Bytes PgsRleEncode(const IndexImage &img);

// One segment: @p type, the payload's 16-bit length, the payload.
Bytes PgsSegment(uint8_t type, const Bytes &payload);

// The object segments of object @p id carrying @p rle (PgsRunLengths of a
// @p width x @p height picture): the first with the data length and size, the
// data split where a segment is full, first and last flagged.
std::vector<Bytes> PgsObjectSegments(uint16_t id, uint8_t version, int width, int height,
                                     const Bytes &rle);

// Appends @p segment to a .sup file image: "PG", 90 kHz pts and dts, segment.
void AppendSupSegment(Bytes &file, uint32_t pts90k, uint32_t dts90k, const Bytes &segment);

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

// Appends segments to a .sup file image, each at @p pts90k with a dts of 0.
void AppendSup(Bytes &file, const std::vector<Bytes> &segments, uint32_t pts90k);

}  // namespace player

#endif
