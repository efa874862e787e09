// SPDX-License-Identifier: BSD-2-Clause
// BDN XML as an input (what Blu-ray authoring and subtitle editors exchange):
// the events' times, places and PNG names read at once, each PNG loaded only
// when its caption is wanted.
#ifndef SUBDEC_CONVERT_BDN_READER_H
#define SUBDEC_CONVERT_BDN_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "bdn_writer.h"
#include "caption.h"

namespace conv {

struct BdnEvent {
  int64_t start_ms = 0, end_ms = 0;
  bool forced = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::string png;  // path, beside the .xml
};

struct BdnInput {
  FrameRate rate;
  int width = 0, height = 0;  // from the video format
  std::string language;       // the Language code
  std::vector<BdnEvent> events;
};

// False with @p error for a file that is not BDN XML or names a frame rate
// or video format it does not know.
bool ReadBdnXml(const std::string &path, BdnInput *bdn, std::string *error);
// The event's picture as a caption; false with @p error when its PNG cannot
// be read or its size is not the one the XML gives.
bool LoadBdnEvent(const BdnEvent &event, Caption *caption, std::string *error);
// An RGBA (or expanded) PNG file.
bool ReadPng(const std::string &path, Region *region);

}  // namespace conv

#endif  // SUBDEC_CONVERT_BDN_READER_H
