// SPDX-License-Identifier: BSD-2-Clause
#include "caption.h"

#include <algorithm>
#include <cstdio>

namespace conv {

namespace {

// The smallest rectangle holding every pixel with some alpha; false when the
// picture shows nothing.
bool VisibleBox(const tool::Picture &pic, int *x0, int *y0, int *x1, int *y1) {
  // Starts as an inside-out box, so the first visible pixel sets all four sides. If there is none,
  // right stays -1.
  int left = pic.width, top = pic.height, right = -1, bottom = -1;
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t *row = &pic.rgba[static_cast<size_t>(y) * pic.width * 4];
    for (int x = 0; x < pic.width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      // Rows are visited downwards, so the latest one with a visible pixel is the lowest and needs
      // no max.
      bottom = y;
    }
  }
  // The far edges handed back are exclusive: visible columns 3 to 5 give x0 = 3 and x1 = 6, a
  // width of 3.
  if (right < 0) return false;
  *x0 = left;
  *y0 = top;
  *x1 = right + 1;
  *y1 = bottom + 1;
  return true;
}

}  // namespace

// Trims each picture to its visible pixels and drops those that show nothing. An event may end up
// with no pictures, which MakeCaptions takes as a cleared screen.
void CropEvent(tool::Event *ev) {
  std::vector<tool::Picture> kept;
  for (tool::Picture &pic : ev->pictures) {
    int x0, y0, x1, y1;
    // The size test must come before VisibleBox, which indexes the pixels by width and height
    // without checking.
    if (pic.width <= 0 || pic.height <= 0 ||
        pic.rgba.size() != static_cast<size_t>(pic.width) * pic.height * 4 ||
        !VisibleBox(pic, &x0, &y0, &x1, &y1))
      continue;
    tool::Picture c;
    // The position moves with the trimmed edge, so the pixels stay put on screen: x = 100 with 3
    // empty columns becomes 103.
    c.x = pic.x + x0;
    c.y = pic.y + y0;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.forced = pic.forced;
    c.id = pic.id;
    c.rgba.resize(static_cast<size_t>(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y) {
      const uint8_t *from = &pic.rgba[(static_cast<size_t>(y + y0) * pic.width + x0) * 4];
      std::copy(from, from + c.width * 4, &c.rgba[static_cast<size_t>(y) * c.width * 4]);
    }
    // Fully transparent pixels are one colour, whatever the decoder put there.
    for (size_t p = 0; p < c.rgba.size(); p += 4)
      if (c.rgba[p + 3] == 0) c.rgba[p] = c.rgba[p + 1] = c.rgba[p + 2] = 0;
    kept.push_back(std::move(c));
  }
  ev->pictures = std::move(kept);
}

// For example, 3725004 ms gives "1:02:05.004". Negative times show as zero.
std::string Stamp(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[40];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

// Works in passes: close each caption's end time, drop and shift, merge repeats, then settle the
// canvas. Events must come in time order, since each one ends the caption before it.
CaptionTrack MakeCaptions(const tool::Track &track, const std::vector<tool::Event> &events,
                          const CaptionOptions &options, std::vector<std::string> *notes) {
  CaptionTrack out;
  out.family = track.family;
  out.language = track.language;
  struct Pending {
    Caption caption;
    int64_t decoder_end;
  };
  std::vector<Pending> shown;
  for (const tool::Event &ev : events) {
    // Done before the start-time check, so an event without a time still counts towards the
    // canvas.
    if (ev.display_width > out.width) out.width = ev.display_width;
    if (ev.display_height > out.height) out.height = ev.display_height;
    if (ev.start_ms == tool::kNoTime) continue;
    // Whatever comes next takes the screen: end the caption shown before it.
    if (!shown.empty() && shown.back().caption.end_ms == tool::kNoTime) {
      Pending &last = shown.back();
      int64_t end = ev.start_ms;
      // The earlier of the two ends wins. With a decoder end of 3000, a next event at 5000 leaves
      // 3000, while one at 2500 gives 2500.
      if (last.decoder_end != tool::kNoTime && last.decoder_end < end) end = last.decoder_end;
      last.caption.end_ms = end;
    }
    // An event without pictures has done its work by ending the previous caption.
    if (ev.pictures.empty()) continue;
    Pending p;
    p.caption.start_ms = ev.start_ms;
    p.caption.end_ms = tool::kNoTime;
    p.caption.forced = ev.forced();
    for (const tool::Picture &pic : ev.pictures) {
      Region r;
      r.x = pic.x;
      r.y = pic.y;
      r.width = pic.width;
      r.height = pic.height;
      r.rgba = pic.rgba;
      p.caption.regions.push_back(std::move(r));
    }
    p.decoder_end = ev.end_ms;
    shown.push_back(std::move(p));
  }
  // Nothing follows the last caption, so it takes the decoder's end or, failing that, the default
  // duration.
  if (!shown.empty() && shown.back().caption.end_ms == tool::kNoTime) {
    Pending &last = shown.back();
    last.caption.end_ms = last.decoder_end != tool::kNoTime
                              ? last.decoder_end
                              : last.caption.start_ms + options.last_duration_ms;
  }

  int dropped_empty = 0;
  for (Pending &p : shown) {
    Caption &c = p.caption;
    if (c.end_ms <= c.start_ms) {
      ++dropped_empty;
      continue;
    }
    c.start_ms += options.shift_ms;
    c.end_ms += options.shift_ms;
    // With a shift of -1000, a caption at 200 to 900 ends before zero and goes without being
    // counted in the note; one at 500 to 1500 becomes 0 to 500.
    if (c.end_ms <= 0) continue;
    if (c.start_ms < 0) c.start_ms = 0;
    out.captions.push_back(std::move(c));
  }
  // A page sent again unchanged (DVB repeats, PGS palette-only sets) is the
  // same caption shown longer.
  std::vector<Caption> merged;
  for (Caption &c : out.captions) {
    if (!merged.empty()) {
      Caption &last = merged.back();
      // Only captions that touch exactly can merge: 1000 to 2000 and 2000 to 3000 become 1000 to
      // 3000, while a gap of 1 ms keeps them apart. Regions are compared pairwise, so their order
      // matters too.
      bool same = last.end_ms == c.start_ms && last.forced == c.forced &&
                  last.regions.size() == c.regions.size();
      for (size_t i = 0; same && i < c.regions.size(); ++i) {
        const Region &a = last.regions[i], &b = c.regions[i];
        same = a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
               a.rgba == b.rgba;
      }
      if (same) {
        last.end_ms = c.end_ms;
        continue;
      }
    }
    merged.push_back(std::move(c));
  }
  out.captions = std::move(merged);
  if (dropped_empty > 0 && notes)
    notes->push_back(std::to_string(dropped_empty) + " zero-length picture(s) left out");

  // Canvas: the container's or the decoder's, grown to hold every region.
  if (out.width <= 0 || out.height <= 0) {
    // If either side is missing both are replaced; each takes the track's own size first, then the
    // video's.
    out.width = track.width > 0 ? track.width : track.video_width;
    out.height = track.height > 0 ? track.height : track.video_height;
  }
  for (const Caption &c : out.captions)
    for (const Region &r : c.regions) {
      // A region at x = 1800 that is 200 wide needs a canvas at least 2000 wide.
      out.width = std::max(out.width, r.x + r.width);
      out.height = std::max(out.height, r.y + r.height);
    }
  return out;
}

// No regions gives an empty Region, and a single one is returned as it is. Several are drawn in
// list order into their common bounding box.
Region Flatten(const Caption &caption) {
  Region out;
  if (caption.regions.empty()) return out;
  if (caption.regions.size() == 1) return caption.regions[0];
  int x0 = caption.regions[0].x, y0 = caption.regions[0].y;
  int x1 = x0 + caption.regions[0].width, y1 = y0 + caption.regions[0].height;
  for (const Region &r : caption.regions) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.width);
    y1 = std::max(y1, r.y + r.height);
  }
  out.x = x0;
  out.y = y0;
  // Regions at x = 100, 50 wide, and x = 300, 20 wide, span 100 to 320, so the width is 220.
  out.width = x1 - x0;
  out.height = y1 - y0;
  // Zero filled, so the gaps between regions stay fully transparent.
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (const Region &r : caption.regions)
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint8_t *s = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
        // A transparent pixel must not erase what an earlier region drew. Any other pixel replaces
        // it whole, alpha included, without blending.
        if (s[3] == 0) continue;
        uint8_t *d =
            &out.rgba[(static_cast<size_t>(y + r.y - y0) * out.width + (x + r.x - x0)) * 4];
        std::copy(s, s + 4, d);
      }
  return out;
}

}  // namespace conv
