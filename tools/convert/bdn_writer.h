// SPDX-License-Identifier: BSD-2-Clause
// Captions as BDN XML, the layout Blu-ray authoring tools import: one PNG
// per event beside the .xml, video format, frame rate, in and out time codes
// and the forced flag.
#ifndef SUBDEC_CONVERT_BDN_WRITER_H
#define SUBDEC_CONVERT_BDN_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "caption.h"

namespace conv {

struct FrameRate {
  int num = 24000, den = 1001;  // exact rate
  int nominal = 24;             // frames per time-code second
  const char *text = "23.976";
};

// The rate the canvas implies: 25 for 576 lines, 29.97 for 480, 23.976 otherwise.
FrameRate RateFor(int height);
// "HH:MM:SS:FF", frames counted at the nominal rate (non-drop).
std::string TimeCode(int64_t ms, const FrameRate &rate);

struct BdnFile {
  std::string name;  // file name, beside the .xml
  std::vector<uint8_t> data;
};

// A frame rate given as --fps names it: 23.976, 24, 25, 29.97, 50, 59.94
// (the NTSC ones exact: 24000/1001, 30000/1001, 60000/1001). False for any
// other.
bool ParseFrameRate(const std::string &text, FrameRate *rate);
// The BDN rate equal to @p num / @p den (a stream's 25/1, 24000/1001, ...);
// false for any other or 0/0.
bool FrameRateOf(uint32_t num, uint32_t den, FrameRate *rate);

// BDN written one event at a time: each picture's PNG as it comes, the XML
// at the end from a few fields kept per event.
class BdnWriter {
 public:
  // @p stem names the PNGs ("stem_0001.png"); @p rate null: RateFor(canvas).
  BdnWriter(const CaptionTrack *track, const std::string &stem, const FrameRate *rate);
  void set_language(const std::string &code) { language_ = code; }
  // The caption's PNG; false with @p error when it cannot be made.
  bool Add(const Caption &caption, BdnFile *png, std::string *error);
  std::string Finish();
  const FrameRate &rate() const { return rate_; }
  size_t events() const { return events_.size(); }

 private:
  struct Entry {
    int64_t start_ms, end_ms;
    bool forced;
    int x, y, width, height;
    std::string name;
  };
  const CaptionTrack *track_;
  std::string stem_, language_;
  bool fixed_rate_ = false;
  FrameRate rate_;
  std::vector<Entry> events_;
};

// The BDN language code for a container's tag: three letters, "und" for none.
std::string BdnLanguage(const std::string &tag);

// The XML text and its PNGs; @p stem names them ("stem_0001.png").
bool WriteBdn(const CaptionTrack &track, const std::string &stem, std::string *xml,
              std::vector<BdnFile> *pngs, std::string *error);

// An RGBA picture as PNG bytes.
bool EncodePng(const Region &region, std::vector<uint8_t> *out);

}  // namespace conv

#endif  // SUBDEC_CONVERT_BDN_WRITER_H
