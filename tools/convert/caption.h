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
enum class Matrix { kNone, kBt601, kBt709, kBt2020 };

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
  bool source_full_range = false;  // the PGS palettes were full-range Y'CbCr
  // The video's frame rate as the stream gives it (PGS), 0/0 when it does not.
  uint32_t frame_rate_num = 0, frame_rate_den = 0;
  std::string language;  // the container's tag, may be empty
  bool legacy = false;   // read through the first-generation entry points
  std::vector<Caption> captions;
};

struct CaptionOptions {
  int64_t last_duration_ms = 5000;  // for a last caption nothing ends
  int64_t shift_ms = 0;             // added to every time
  // A caption sent again unchanged after a gap at most this long (a page
  // re-sent after its time-out) is the same caption shown longer.
  int64_t resend_gap_ms = 200;
};

// Cuts every picture of @p ev down to its visible pixels and drops the ones
// that show nothing, so a held event costs only what it shows.
void CropEvent(tool::Event *ev);

// Where finished captions go, in order, each with its final times.
class CaptionSink {
 public:
  virtual ~CaptionSink() = default;
  // False stops the reading (error() says why).
  virtual bool Take(Caption &&caption) = 0;
  const std::string &error() const { return error_; }

 protected:
  std::string error_;
};

// Keeps every caption in a list (tests, whole-track readers).
class CaptionCollector : public CaptionSink {
 public:
  explicit CaptionCollector(std::vector<Caption> *into) : into_(into) {}
  bool Take(Caption &&c) override {
    into_->push_back(std::move(c));
    return true;
  }

 private:
  std::vector<Caption> *into_;
};

// Turns decoded events (cropped) into captions as they come, holding at most
// two: an event without pictures ends the caption before it, a caption
// overlapping the next one ends where that one starts, zero-length ones are
// dropped, a caption sent again unchanged is one caption. @p info keeps the
// track's description up to date (the canvas as far as it is known).
class CaptionBuilder {
 public:
  CaptionBuilder(const tool::Track &track, const CaptionOptions &options, CaptionTrack *info,
                 CaptionSink *sink);
  // False when the sink refused a caption.
  bool Add(const tool::Event &ev);
  // Ends the last caption and hands on what is held; the canvas in @p info
  // is then final.
  bool Finish();

  int dropped_empty() const { return dropped_empty_; }
  int merged() const { return merged_; }
  int emitted() const { return emitted_; }

 private:
  bool Settle(Caption &&c);  // a caption whose end is known
  bool Hand(Caption &&c);
  void Grow(const Caption &c);

  const tool::Track &track_;
  CaptionOptions options_;
  CaptionTrack *info_;
  CaptionSink *sink_;
  int display_w_ = 0, display_h_ = 0, regions_w_ = 0, regions_h_ = 0;
  int record_matrix_ = -1, record_range_ = -1;  // the decoder's colour space, once said
  bool has_pending_ = false, has_ready_ = false;
  Caption pending_;  // shown, its end not known yet
  int64_t pending_decoder_end_ = tool::kNoTime;
  Caption ready_;  // ended, held in case the next one repeats it
  int dropped_empty_ = 0, merged_ = 0, emitted_ = 0;
};

// The same over a whole list of events, the captions kept in the track.
CaptionTrack MakeCaptions(const tool::Track &track, const std::vector<tool::Event> &events,
                          const CaptionOptions &options, std::vector<std::string> *notes);

// Whether two captions show the same pixels at the same places.
bool SamePictures(const Caption &a, const Caption &b);

// The bounding box of all regions as one RGBA region (regions drawn in order).
Region Flatten(const Caption &caption);

// "h:mm:ss.mmm"
std::string Stamp(int64_t ms);

}  // namespace conv

#endif  // SUBDEC_CONVERT_CAPTION_H
