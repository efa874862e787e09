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

struct VobsubStats {
  int pictures = 0;
  int reduced = 0;  // pictures of more than four colours
  ColourError worst;
  double mean_error = 0;    // over all pictures, per channel
  int palette_colours = 0;  // distinct colours before the 16-entry cut
  int palette_worst = 0;    // the farthest a used colour moved in that cut
};

// A byte of the .sub to set once the track palette is known.
struct SubPatch {
  uint64_t at;
  uint8_t value;
};

// A VobSub pair written one picture at a time: the .sub as it goes, its
// colour entries and the .idx at the end (the 16-colour palette comes from
// every picture), from a few bytes kept per picture.
class VobsubWriter {
 public:
  explicit VobsubWriter(const CaptionTrack *track);
  // The .idx language; the track's own when empty.
  void set_language(const std::string &code) { language_ = code; }
  // Appends the picture's packs to @p sub, which will lie at @p file_offset
  // in the .sub. False with @p error for a picture the format cannot carry.
  bool Add(const Caption &caption, std::vector<uint8_t> *sub, uint64_t file_offset,
           std::string *error);
  // The bytes to set in the .sub and the .idx text.
  void Finish(std::vector<SubPatch> *patches, std::string *idx);
  const VobsubStats &stats() const { return stats_; }

 private:
  struct Picture {
    int64_t start_ms = 0;
    uint64_t filepos = 0, entry_at[2] = {0, 0};
    Rgba colour[4];
    uint8_t contrast[4] = {0, 0, 0, 0};
    bool used[4] = {false, false, false, false};
  };
  const CaptionTrack *track_;
  std::string language_;
  std::vector<Picture> pictures_;
  ColourCounts colours_;
  VobsubStats stats_;
  double error_sum_ = 0;
};

// The two-letter code an .idx carries for a container's tag; "und" for none.
std::string IdxLanguage(const std::string &tag);

// The whole pair of @p track at once.
bool WriteVobsub(const CaptionTrack &track, std::vector<uint8_t> *sub, std::string *idx,
                 VobsubStats *stats, std::string *error);

}  // namespace conv

#endif  // SUBDEC_CONVERT_VOBSUB_WRITER_H
