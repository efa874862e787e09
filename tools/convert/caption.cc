// SPDX-License-Identifier: BSD-2-Clause
#include "caption.h"

#include <algorithm>
#include <cstdio>

#include "subdec/colour_space.h"

namespace conv {

namespace {

// The smallest rectangle holding every pixel with some alpha; false when the
// picture shows nothing.
bool VisibleBox(const tool::Picture &pic, int *x0, int *y0, int *x1, int *y1) {
  // The edges start inverted, so the first visible pixel sets all four, and right stays -1 if
  // there is none.
  int left = pic.width, top = pic.height, right = -1, bottom = -1;
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t *row = &pic.rgba[static_cast<size_t>(y) * pic.width * 4];
    for (int x = 0; x < pic.width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  // The far edges are returned one past the last visible pixel, so width is simply x1 - x0.
  if (right < 0) return false;
  *x0 = left;
  *y0 = top;
  *x1 = right + 1;
  *y1 = bottom + 1;
  return true;
}

}  // namespace

// Pictures that are malformed or show nothing are dropped. An event may end up with none, which
// CaptionBuilder::Add treats as clearing the screen.
void CropEvent(tool::Event *ev) {
  std::vector<tool::Picture> kept;
  for (tool::Picture &pic : ev->pictures) {
    int x0, y0, x1, y1;
    // The size test must come before VisibleBox, which indexes rgba by width and height without
    // checks of its own.
    if (pic.width <= 0 || pic.height <= 0 ||
        pic.rgba.size() != static_cast<size_t>(pic.width) * pic.height * 4 ||
        !VisibleBox(pic, &x0, &y0, &x1, &y1))
      continue;
    tool::Picture c;
    // The crop offset moves into the position, so the pixels stay where they were on screen: a
    // picture at 100 whose first visible column is 12 now starts at 112.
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

// For example, 3723004 ms gives 1:02:03.004; negative times show as zero.
std::string Stamp(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[40];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

// The builder writes into info as events arrive and hands captions to sink, so both must outlive
// it.
CaptionBuilder::CaptionBuilder(const tool::Track &track, const CaptionOptions &options,
                               CaptionTrack *info, CaptionSink *sink)
    : track_(track), options_(options), info_(info), sink_(sink) {
  info_->family = track.family;
  info_->language = track.language;
  info_->width = track.width > 0 ? track.width : track.video_width;
  info_->height = track.height > 0 ? track.height : track.video_height;
}

// Canvas: the decoder's display, else the container's, grown to hold every
// region.
void CaptionBuilder::Grow(const Caption &c) {
  // The extents only ever grow, so the canvas also holds the regions of earlier captions.
  for (const Region &r : c.regions) {
    regions_w_ = std::max(regions_w_, r.x + r.width);
    regions_h_ = std::max(regions_h_, r.y + r.height);
  }
  // The display size counts only when both sides are known; one alone falls back to the track.
  int w = display_w_, h = display_h_;
  if (w <= 0 || h <= 0) {
    w = track_.width > 0 ? track_.width : track_.video_width;
    h = track_.height > 0 ? track_.height : track_.video_height;
  }
  // With a 720-wide display and a region 40 wide at x 700, the canvas becomes 740 wide.
  info_->width = std::max(w, regions_w_);
  info_->height = std::max(h, regions_h_);
  // The colour matrix the PGS palettes went through: what the epoch
  // decoder's records say (automatic: BT.709 above 576 lines), BT.601 at
  // every size for the first generation, whose records do not say.
  if (info_->family == tool::Family::kPgs) {
    static const Matrix kByRecord[] = {Matrix::kNone, Matrix::kBt601, Matrix::kBt709,
                                       Matrix::kBt2020};
    // Zero or a value outside the table means the records named no matrix, and the height decides.
    if (record_matrix_ > 0 && record_matrix_ < 4)
      info_->source_matrix = kByRecord[record_matrix_];
    else
      info_->source_matrix =
          !info_->legacy && info_->height > 576 ? Matrix::kBt709 : Matrix::kBt601;
    info_->source_full_range = record_range_ == SUBDEC_RANGE_FULL;
  }
}

// Times are not compared, and regions must come in the same order. Pixels are compared byte for
// byte, so colours under zero alpha count too; CropEvent zeroes them, which lets pictures that
// look alike compare equal.
bool SamePictures(const Caption &a, const Caption &b) {
  if (a.forced != b.forced || a.regions.size() != b.regions.size()) return false;
  for (size_t i = 0; i < a.regions.size(); ++i) {
    const Region &x = a.regions[i], &y = b.regions[i];
    if (x.x != y.x || x.y != y.y || x.width != y.width || x.height != y.height || x.rgba != y.rgba)
      return false;
  }
  return true;
}

bool CaptionBuilder::Hand(Caption &&c) {
  ++emitted_;
  return sink_->Take(std::move(c));
}

// Takes a caption whose end is known, shifts it, and merges it or makes it the new ready one.
// Dropping a caption still returns true; false comes only from the sink.
bool CaptionBuilder::Settle(Caption &&c) {
  if (c.end_ms <= c.start_ms) {
    ++dropped_empty_;
    return true;
  }
  c.start_ms += options_.shift_ms;
  c.end_ms += options_.shift_ms;
  // A caption shifted wholly before zero goes, and one that straddles zero is cut: with a shift of
  // -2000, 1000 to 3000 becomes 0 to 1000.
  if (c.end_ms <= 0) return true;
  if (c.start_ms < 0) c.start_ms = 0;
  Grow(c);
  // A page sent again unchanged (DVB repeats, PGS palette-only sets) is the
  // same caption shown longer.
  if (has_ready_ && c.start_ms >= ready_.end_ms &&
      c.start_ms - ready_.end_ms <= options_.resend_gap_ms && SamePictures(ready_, c)) {
    // The gap is covered too: 1000 to 2000 followed by the same pictures from 2100 to 3000 becomes
    // 1000 to 3000.
    ready_.end_ms = c.end_ms;
    ++merged_;
    return true;
  }
  // The ready caption is held back until a different one comes, because a resend could still
  // lengthen it.
  if (has_ready_ && !Hand(std::move(ready_))) return false;
  ready_ = std::move(c);
  has_ready_ = true;
  return true;
}

// An event's end is often known only from the next event, so its caption waits as pending until
// then. From there it goes through Settle to ready, and through Hand to the sink.
bool CaptionBuilder::Add(const tool::Event &ev) {
  if (ev.display_width > display_w_) display_w_ = ev.display_width;
  if (ev.display_height > display_h_) display_h_ = ev.display_height;
  if (ev.frame_rate_num != 0 && ev.frame_rate_den != 0) {
    info_->frame_rate_num = ev.frame_rate_num;
    info_->frame_rate_den = ev.frame_rate_den;
  }
  // Events without pictures do not change the matrix and range noted so far.
  if (ev.matrix > 0 && !ev.pictures.empty()) {
    record_matrix_ = ev.matrix;
    record_range_ = ev.range;
  }
  // An event without a time has still given its size, rate and matrix above, but can neither show
  // nor end a caption.
  if (ev.start_ms == tool::kNoTime) return true;
  // Whatever comes next takes the screen: end the caption shown before it.
  if (has_pending_) {
    // The earlier end wins: with the next event at 3000, a decoder end of 4000 gives 3000 and one
    // of 2000 stays 2000.
    int64_t end = ev.start_ms;
    if (pending_decoder_end_ != tool::kNoTime && pending_decoder_end_ < end)
      end = pending_decoder_end_;
    pending_.end_ms = end;
    has_pending_ = false;
    if (!Settle(std::move(pending_))) return false;
  }
  if (ev.pictures.empty()) return true;
  pending_ = Caption();
  pending_.start_ms = ev.start_ms;
  pending_.end_ms = tool::kNoTime;
  pending_.forced = ev.forced();
  for (const tool::Picture &pic : ev.pictures) {
    Region r;
    r.x = pic.x;
    r.y = pic.y;
    r.width = pic.width;
    r.height = pic.height;
    r.rgba = pic.rgba;
    pending_.regions.push_back(std::move(r));
  }
  // Kept apart from the caption's own end, which stays unset until the next event or Finish
  // decides it.
  pending_decoder_end_ = ev.end_ms;
  has_pending_ = true;
  return true;
}

// The pending caption is settled first, since it may lengthen the ready one or push it out; only
// then is the ready one handed over.
bool CaptionBuilder::Finish() {
  if (has_pending_) {
    pending_.end_ms = pending_decoder_end_ != tool::kNoTime
                          ? pending_decoder_end_
                          : pending_.start_ms + options_.last_duration_ms;
    has_pending_ = false;
    if (!Settle(std::move(pending_))) return false;
  }
  // An empty caption adds no region but brings the canvas and matrix up to date, even if no
  // caption was ever settled.
  Grow(Caption());
  if (has_ready_) {
    has_ready_ = false;
    if (!Hand(std::move(ready_))) return false;
  }
  return true;
}

CaptionTrack MakeCaptions(const tool::Track &track, const std::vector<tool::Event> &events,
                          const CaptionOptions &options, std::vector<std::string> *notes) {
  CaptionTrack out;
  std::vector<Caption> captions;
  CaptionCollector collect(&captions);
  CaptionBuilder builder(track, options, &out, &collect);
  for (const tool::Event &ev : events) builder.Add(ev);
  builder.Finish();
  // Moved only after Finish, which hands over the last caption.
  out.captions = std::move(captions);
  if (builder.dropped_empty() > 0 && notes)
    notes->push_back(std::to_string(builder.dropped_empty()) + " zero-length picture(s) left out");
  return out;
}

Region Flatten(const Caption &caption) {
  Region out;
  if (caption.regions.empty()) return out;
  if (caption.regions.size() == 1) return caption.regions[0];
  // The box spans all regions: one at x 100, 50 wide, and one at x 300, 20 wide, give x 100 and
  // width 220.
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
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (const Region &r : caption.regions)
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint8_t *s = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
        // Skipped so that a transparent pixel does not erase an earlier region. Where visible
        // pixels overlap, the later region replaces the earlier one without blending.
        if (s[3] == 0) continue;
        uint8_t *d =
            &out.rgba[(static_cast<size_t>(y + r.y - y0) * out.width + (x + r.x - x0)) * 4];
        std::copy(s, s + 4, d);
      }
  return out;
}

}  // namespace conv
