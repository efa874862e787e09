// SPDX-License-Identifier: BSD-2-Clause
// The program's own view of a subtitle track: the demuxer's tracks (shared
// with the benchmarks and tests) and the events a decoder made of them.
#ifndef SUBDEC_TOOL_TRACK_H
#define SUBDEC_TOOL_TRACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "player/track.h"

namespace tool {

using player::Bytes;
using player::Family;
using player::FamilyName;
using player::kNoTime;
using player::Packet;
using player::Track;

// One picture of an event: RGBA rows of width * 4 bytes, placed at (x, y) on
// the display. An event may hold several (PGS composes up to two objects, a
// DVB page one per region), each with its own position and forced flag.
struct Picture {
  int x = 0, y = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // emptied by the sink once the picture is written
  bool forced = false;        // PGS forced-on object, DVD forced start display
  int id = -1;                // PGS object id, DVB region id; -1 when none
  bool damaged = false;       // its own data was damaged (PGS object, DVD unit)
  std::string png;            // file name inside the output folder, set by the sink
  std::string thumb;          // its thumbnail (png itself when small), set by the sink
};

// A library log line captured around one decode call.
struct LogLine {
  int level = 0;
  std::string text;
};

struct Event {
  int number = 0;  // set by DecodeContext::Emit: 1, 2, ... in track order
  int64_t start_ms = kNoTime;
  int64_t end_ms = kNoTime;
  int display_width = 0, display_height = 0;  // the canvas of its pictures; 0 unknown
  std::vector<Picture> pictures;              // none: nothing shown (a clearing event)
  int result = 0;                             // the decoder's return code
  // The decoder failed, logged an error for it or its record says damaged.
  bool damaged = false;
  // SUBDEC_MATRIX_* and SUBDEC_RANGE_* the palette was converted with, as
  // the record says (PGS, DVB); -1 for colours that were never Y'CbCr.
  int matrix = -1, range = -1;
  // The video's frame rate where the stream gives it (PGS), 0/0 otherwise.
  uint32_t frame_rate_num = 0, frame_rate_den = 0;
  std::vector<LogLine> log;
  // ASS only.
  bool is_text = false;
  std::string text, style, name, effect, raw;
  int layer = 0, margin_l = 0, margin_r = 0, margin_v = 0;
  std::vector<std::string> fields;  // the dialogue record's nine fields

  bool forced() const {
    for (const Picture &p : pictures)
      if (p.forced) return true;
    return false;
  }
};

}  // namespace tool

#endif  // SUBDEC_TOOL_TRACK_H
