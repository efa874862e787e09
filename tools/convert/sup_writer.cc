// SPDX-License-Identifier: BSD-2-Clause
#include "sup_writer.h"

#include <algorithm>
#include <cstdlib>

#include "player/pgs_writer.h"
#include "quantise.h"
#include "ycbcr.h"

namespace conv {

namespace {

using Bytes = std::vector<uint8_t>;

// Turns captions into the segments of a .sup file, two display sets per caption: one that shows it
// and one that clears it. SupWriter::Add merges regions into at most two objects, checks them
// against the format's limits, reduces them to one shared palette and appends the segments in the
// order the format needs. The checks come before the first append, so a refused caption leaves the
// file as it was. Video size, composition counter and statistics live in the writer and carry over
// between calls. WriteSup runs one writer over a whole track.
constexpr uint8_t kPalette = 0x14, kPresentation = 0x16, kWindow = 0x17, kEnd = 0x80;
constexpr uint8_t kEpochStart = 0x80, kNormal = 0x00;
constexpr uint8_t kForcedOn = 0x40;

// High byte first, as PGS fields are. Bits above the lowest 16 are dropped, so callers check the
// range beforehand.
void Be16(Bytes &b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// One segment in .sup framing: "PG", presentation and decoding time, type,
// length, payload.
void Segment(Bytes &file, uint32_t pts, uint32_t dts, uint8_t type, const Bytes &payload) {
  player::AppendSupSegment(file, pts, dts, player::PgsSegment(type, payload));
}

struct Object {
  Region area;  // position and size; pixels unused
  std::vector<uint8_t> index;
};

// At most two objects: regions grouped by the widest vertical gap between
// them, each group drawn into its bounding box. Boxes that would overlap
// become one (windows of a composition may not overlap).
std::vector<Region> GroupRegions(const std::vector<Region> &regions) {
  if (regions.size() <= static_cast<size_t>(kPgsMaxObjects)) {
    if (regions.size() == 2) {
      const Region &a = regions[0], &b = regions[1];
      // The comparisons are strict, so boxes that merely share an edge do not overlap and are kept
      // as two objects.
      const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                           b.y < a.y + a.height;
      if (!overlap) return regions;
    } else {
      return regions;
    }
  }
  std::vector<Region> sorted = regions;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Region &a, const Region &b) { return a.y < b.y; });
  size_t cut = 0;
  // Here there are at least two regions, so sorted[0] exists. bottom is the lowest edge seen so
  // far, not that of the preceding region: for rows 0-50, 10-20 and 60-80 the gaps are -40 and 10,
  // and the cut falls before the third.
  int widest = -1, bottom = sorted[0].y + sorted[0].height;
  for (size_t i = 1; i < sorted.size(); ++i) {
    const int gap = sorted[i].y - bottom;
    if (gap > widest) {
      widest = gap;
      cut = i;
    }
    bottom = std::max(bottom, sorted[i].y + sorted[i].height);
  }
  std::vector<Region> out;
  // Only a real gap separates the groups. Regions before the cut end above it and the others begin
  // below it, so the two bounding boxes cannot overlap. With a gap of 0 or less, one box takes
  // everything.
  if (widest > 0) {
    Caption top, rest;
    top.regions.assign(sorted.begin(), sorted.begin() + static_cast<long>(cut));
    rest.regions.assign(sorted.begin() + static_cast<long>(cut), sorted.end());
    out.push_back(Flatten(top));
    out.push_back(Flatten(rest));
  } else {
    Caption all;
    all.regions = sorted;
    out.push_back(Flatten(all));
  }
  return out;
}

// Five bytes per entry after the two header bytes, so a full palette of 256 takes 1282 bytes. The
// entry number is a single byte, which limits the palette to 256 entries.
Bytes PaletteSegment(const std::vector<Rgba> &palette, Matrix matrix, bool full) {
  Bytes p = {0, 0};  // palette id, version: a fresh palette in every epoch
  for (size_t i = 0; i < palette.size(); ++i) {
    const Rgba &c = palette[i];
    YCbCr e;
    if (c.a != 0) {
      const uint8_t rgb[3] = {c.r, c.g, c.b};
      e = FromRgb(matrix, rgb, full);
    }
    p.push_back(static_cast<uint8_t>(i));
    p.push_back(e.y);
    // PGS stores Cr before Cb; swapping the two would exchange reddish and bluish tints.
    p.push_back(e.cr);
    p.push_back(e.cb);
    p.push_back(c.a);
  }
  return p;
}

}  // namespace

// Nearest means the smallest sum of width and height differences, with ties going to the earlier
// entry. 1024x576 is 304 away from 720x576 but 400 from 1280x720, so it becomes 720x576.
void SupVideoSize(int width, int height, int *video_width, int *video_height) {
  static const int kSizes[][2] = {{1920, 1080}, {1440, 1080}, {1280, 720},
                                  {720, 576},   {720, 480},   {3840, 2160}};
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 6; ++i) {
    if (kSizes[i][0] == width && kSizes[i][1] == height) {
      best = i;
      break;
    }
    const long d = std::labs(static_cast<long>(kSizes[i][0]) - width) +
                   std::labs(static_cast<long>(kSizes[i][1]) - height);
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  *video_width = kSizes[best][0];
  *video_height = kSizes[best][1];
}

bool SupWriter::Add(const Caption &caption, std::vector<uint8_t> *file, std::string *error) {
  const CaptionTrack &track = *track_;
  SupStats *stats = &stats_;
  // A width of 0 marks the first call. A track without a size is treated as 1x1, for which the
  // nearest video size is 720x480, and counts as resized.
  if (video_w_ == 0) {
    canvas_w_ = std::max(track.width, 1);
    canvas_h_ = std::max(track.height, 1);
    SupVideoSize(canvas_w_, canvas_h_, &video_w_, &video_h_);
    resized_ = video_w_ != canvas_w_ || video_h_ != canvas_h_;
    first_start_ms_ = caption.start_ms;
  }
  // Readers turn the palette into RGB with BT.709 above 576 lines and BT.601
  // otherwise; a PGS source goes back through the matrix and range it was
  // read with (--matrix, --range), which gives its own palette bytes again.
  const Matrix matrix = track.source_matrix != Matrix::kNone ? track.source_matrix
                        : video_h_ > 576                     ? Matrix::kBt709
                                                             : Matrix::kBt601;
  std::vector<Region> objects = GroupRegions(caption.regions);
  if (objects.size() < caption.regions.size()) ++stats->merged;
  for (Region &r : objects) {
    if (r.width > kPgsMaxObjectSide || r.height > kPgsMaxObjectSide) {
      *error = "picture at " + Stamp(caption.start_ms) + " is " + std::to_string(r.width) + "x" +
               std::to_string(r.height) + ", larger than a PGS object may be (4096x4096)";
      return false;
    }
    // Positions and sizes go out as 16-bit fields, where a negative or larger value would wrap.
    if (r.x < 0 || r.y < 0 || r.x + r.width > 0xFFFF || r.y + r.height > 0xFFFF) {
      *error = "picture at " + Stamp(caption.start_ms) + " lies outside the PGS canvas";
      return false;
    }
    // Inside the video size chosen, where it fits at all.
    if (r.x + r.width > video_w_) r.x = std::max(0, video_w_ - r.width);
    // An object of 100 rows at y 1000 on 1080 lines moves up to 980. One taller than the video
    // starts at 0.
    if (r.y + r.height > video_h_) r.y = std::max(0, video_h_ - r.height);
  }
  // The clock has 90 ticks per millisecond, so 32 bits last 47721858 ms. Testing the end is enough
  // as long as a caption does not start after it. The suggested shift is the first caption's start
  // rounded down to a full hour: a track starting at 10:00:05 is told to move by ten hours.
  if (caption.end_ms * 90 > 0xFFFFFFFFLL) {
    *error = "the picture at " + Stamp(caption.start_ms) +
             " lies beyond 13:15:21, past a .sup's 32-bit clock (move the times with "
             "--shift, e.g. --shift -" +
             Stamp(first_start_ms_ / 3600000 * 3600000) + ")";
    return false;
  }
  // One call for all objects, because they share the palette. The index planes come back in the
  // order of objects, which the object loop below relies on.
  Indexed indexed = QuantisePalette(objects, 256);
  if (indexed.reduced) ++stats->reduced;

  const uint32_t start = static_cast<uint32_t>(caption.start_ms * 90);
  const uint32_t end = static_cast<uint32_t>(caption.end_ms * 90);
  const uint8_t frame_rate = 0x10;
  const int video_w = video_w_, video_h = video_h_;
  // A reference to the member, so numbering runs on across captions. Both display sets take a
  // number, and the mask lets the 16-bit field wrap.
  unsigned &composition = composition_;
  Bytes pcs;
  Be16(pcs, static_cast<unsigned>(video_w));
  Be16(pcs, static_cast<unsigned>(video_h));
  pcs.push_back(frame_rate);
  Be16(pcs, composition++ & 0xFFFF);
  // A new epoch does not build on what was shown before, so object ids, window ids and the palette
  // version can start at 0 again for each caption.
  pcs.push_back(kEpochStart);
  pcs.push_back(0);  // not a palette-only update
  pcs.push_back(0);  // palette id
  pcs.push_back(static_cast<uint8_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    Be16(pcs, static_cast<unsigned>(i));     // object id
    pcs.push_back(static_cast<uint8_t>(i));  // window id
    pcs.push_back(caption.forced ? kForcedOn : 0);
    Be16(pcs, static_cast<unsigned>(objects[i].x));
    Be16(pcs, static_cast<unsigned>(objects[i].y));
  }
  Bytes wds;
  // Window i has exactly the box of object i. The bytes are kept because the clearing set sends
  // them again.
  wds.push_back(static_cast<uint8_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    wds.push_back(static_cast<uint8_t>(i));
    Be16(wds, static_cast<unsigned>(objects[i].x));
    Be16(wds, static_cast<unsigned>(objects[i].y));
    Be16(wds, static_cast<unsigned>(objects[i].width));
    Be16(wds, static_cast<unsigned>(objects[i].height));
  }
  // The presentation segment must open the set and the end segment close it, with windows, palette
  // and objects in between.
  Segment(*file, start, start, kPresentation, pcs);
  Segment(*file, start, start, kWindow, wds);
  Segment(*file, start, start, kPalette,
          PaletteSegment(indexed.palette, matrix, track.source_full_range));
  for (size_t i = 0; i < objects.size(); ++i) {
    // The index planes have no padding, so the distance from one row to the next is the object's
    // width.
    const Bytes rle =
        player::PgsRunLengths(indexed.index[i].data(), objects[i].width, objects[i].height,
                              static_cast<size_t>(objects[i].width));
    const std::vector<Bytes> pieces = player::PgsObjectSegments(
        static_cast<uint16_t>(i), 0, objects[i].width, objects[i].height, rle);
    // The pieces are complete segments already and need just the .sup framing; going through
    // Segment would wrap them twice.
    for (const Bytes &piece : pieces) player::AppendSupSegment(*file, start, start, piece);
    if (pieces.size() > 1) ++stats->split_objects;
    ++stats->objects;
  }
  Segment(*file, start, start, kEnd, {});

  // The clearing set: the same windows, no objects.
  Bytes clear;
  Be16(clear, static_cast<unsigned>(video_w));
  Be16(clear, static_cast<unsigned>(video_h));
  clear.push_back(frame_rate);
  Be16(clear, composition++ & 0xFFFF);
  // Not an epoch start: this set continues the caption's epoch, and its object count of 0 is what
  // takes the picture off the screen.
  clear.push_back(kNormal);
  clear.push_back(0);
  clear.push_back(0);
  clear.push_back(0);
  Segment(*file, end, end, kPresentation, clear);
  Segment(*file, end, end, kWindow, wds);
  Segment(*file, end, end, kEnd, {});
  stats->display_sets += 2;
  return true;
}

// Stops at the first caption refused. The file then still holds the captions before it, and stats
// is not written.
bool WriteSup(const CaptionTrack &track, std::vector<uint8_t> *file, SupStats *stats,
              std::string *error) {
  SupWriter writer(&track);
  for (const Caption &caption : track.captions)
    if (!writer.Add(caption, file, error)) return false;
  *stats = writer.stats();
  return true;
}

}  // namespace conv
