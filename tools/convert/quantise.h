// SPDX-License-Identifier: BSD-2-Clause
// Colour reduction for the target formats: a palette of at most 256 entries
// for PGS, four colours per picture from a 16-colour track palette for DVD.
#ifndef SUBDEC_CONVERT_QUANTISE_H
#define SUBDEC_CONVERT_QUANTISE_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "caption.h"

namespace conv {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Rgba &o) const { return !(*this == o); }
};

struct Indexed {
  std::vector<Rgba> palette;                // entry 0 is fully transparent
  std::vector<std::vector<uint8_t>> index;  // per region, width * height entries
  bool reduced = false;                     // more colours than entries: median cut
};

// One palette for all @p regions. Their colours are kept exactly when they
// fit into @p max_colours entries (transparent counted); otherwise a median
// cut in RGBA space, weighted by pixel count, makes the palette.
Indexed QuantisePalette(const std::vector<Region> &regions, int max_colours);

// Four colours for one picture, as DVD sub-pictures have them: code 0 the
// background, 1 the text body (pattern), 2 the outline and 3 the edge between
// them. Seeds come from the picture's structure (the body is the commonest
// solid colour away from the background, the outline the commonest colour
// touching it) and are refined by a few k-means rounds; the background stays
// fixed. A picture of four colours or fewer keeps them exactly.
struct FourColour {
  Rgba colour[4];
  std::vector<uint8_t> codes;  // width * height, 0-3
  bool reduced = false;
};
FourColour QuantiseFour(const Region &region);

// The colours a track's pictures use, weighted by their pixels: what the
// track palette is made from, kept as the pictures go by.
struct ColourCounts {
  std::unordered_map<uint32_t, uint64_t> counts;  // opaque RGB -> pixels
  void Add(const FourColour &picture);
  void Add(Rgba colour, uint64_t pixels);
};

// The track's 16 RGB entries from every picture's colours (weighted by
// pixels); exact when they fit.
std::vector<Rgba> TrackPalette16(const ColourCounts &colours);
std::vector<Rgba> TrackPalette16(const std::vector<FourColour> &pictures);

// Nearest palette entry to an RGB colour.
int NearestEntry(const std::vector<Rgba> &palette, Rgba colour);

// How far a picture drifts from its source: per channel of the colours as
// shown over black (premultiplied), mean absolute error and the largest one.
struct ColourError {
  double mean = 0;
  int max = 0;
};
ColourError MeasureError(const Region &source, const std::vector<Rgba> &shown_per_pixel);

}  // namespace conv

#endif  // SUBDEC_CONVERT_QUANTISE_H
