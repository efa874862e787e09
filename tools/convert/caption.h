// SPDX-License-Identifier: BSD-2-Clause
// What the converters and the OCR work on: a track as a list of captions,
// each shown from start to end, made of one or more RGBA regions placed on a
// canvas. Built from the events a decode path produced.
#ifndef SUBDEC_CONVERT_CAPTION_H
#define SUBDEC_CONVERT_CAPTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/subdec/track.h"

namespace conv {

// The colour matrix a decoder used to turn a PGS palette into RGB; a PGS
// source read back through the same matrix gives its palette bytes again.
enum class Matrix { kNone, kBt601, kBt709 };

struct Region {
  int x = 0, y = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, not premultiplied
};

struct Caption {
  int64_t start_ms = 0, end_ms = 0;
  bool forced = false;
  std::vector<Region> regions;
};

struct CaptionTrack {
  int width = 0, height = 0;  // canvas
  tool::Family family = tool::Family::kUnknown;
  Matrix source_matrix = Matrix::kNone;
  std::string language;  // the container's tag, may be empty
  std::vector<Caption> captions;
};

struct CaptionOptions {
  int64_t last_duration_ms = 5000;  // for a last caption nothing ends
  int64_t shift_ms = 0;             // added to every time
};

// Cuts every picture of @p ev down to its visible pixels and drops the ones
// that show nothing, so a held event costs only what it shows.
void CropEvent(tool::Event *ev);

// Turns decoded events (cropped) into captions: an event without pictures
// ends the caption before it, a caption overlapping the next one ends where
// that one starts, zero-length ones are dropped, a caption sent again
// unchanged is one caption. Every such repair adds a line to @p notes.
CaptionTrack MakeCaptions(const tool::Track &track, const std::vector<tool::Event> &events,
                          const CaptionOptions &options, std::vector<std::string> *notes);

// The bounding box of all regions as one RGBA region (regions drawn in order).
Region Flatten(const Caption &caption);

// "h:mm:ss.mmm"
std::string Stamp(int64_t ms);

}  // namespace conv

#endif  // SUBDEC_CONVERT_CAPTION_H
