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

// The XML text and its PNGs; @p stem names them ("stem_0001.png").
bool WriteBdn(const CaptionTrack &track, const std::string &stem, std::string *xml,
              std::vector<BdnFile> *pngs, std::string *error);

// An RGBA picture as PNG bytes.
bool EncodePng(const Region &region, std::vector<uint8_t> *out);

}  // namespace conv

#endif  // SUBDEC_CONVERT_BDN_WRITER_H
