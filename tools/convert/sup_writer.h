// SPDX-License-Identifier: BSD-2-Clause
// Captions as a PGS stream (.sup): every caption an epoch of its own, with a
// window per object, one palette, its objects (split over segments where
// their data is longer than one), and a clearing display set at its end.
#ifndef SUBDEC_CONVERT_SUP_WRITER_H
#define SUBDEC_CONVERT_SUP_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "caption.h"

namespace conv {

constexpr int kPgsMaxObjectSide = 4096;
constexpr int kPgsMaxObjects = 2;

struct SupStats {
  int display_sets = 0;
  int objects = 0;
  int split_objects = 0;  // objects over more than one segment
  int reduced = 0;        // captions whose colours were cut to 256
  int merged = 0;         // captions of more regions than objects, merged
};

// A .sup written one caption at a time. The video size is fixed by the
// first caption's canvas: a size Blu-ray players know (1920x1080, 1440x1080,
// 1280x720, 720x576, 720x480, 3840x2160) is kept, another becomes the
// nearest of them (a DVB display of 1921x1081 is not a video size), objects
// moved inside it where they would reach past its edge.
class SupWriter {
 public:
  // @p track: the canvas, source family and colour matrix as known so far.
  explicit SupWriter(const CaptionTrack *track) : track_(track) {}
  // Appends the caption's two display sets to @p out; false with @p error
  // for a caption the format cannot carry (an object wider or higher than
  // 4096, a position beyond the canvas, a time past the 32-bit clock).
  bool Add(const Caption &caption, std::vector<uint8_t> *out, std::string *error);
  const SupStats &stats() const { return stats_; }
  int video_width() const { return video_w_; }
  int video_height() const { return video_h_; }
  // The canvas the first caption came with, when it was not a video size.
  bool resized() const { return resized_; }
  int canvas_width() const { return canvas_w_; }
  int canvas_height() const { return canvas_h_; }

 private:
  const CaptionTrack *track_;
  SupStats stats_;
  unsigned composition_ = 0;
  int video_w_ = 0, video_h_ = 0, canvas_w_ = 0, canvas_h_ = 0;
  bool resized_ = false;
  int64_t first_start_ms_ = -1;
};

// The whole .sup file of @p track at once.
bool WriteSup(const CaptionTrack &track, std::vector<uint8_t> *file, SupStats *stats,
              std::string *error);

// The Blu-ray video size nearest to a canvas.
void SupVideoSize(int width, int height, int *video_width, int *video_height);

}  // namespace conv

#endif  // SUBDEC_CONVERT_SUP_WRITER_H
