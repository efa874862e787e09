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

// RGBA picture, rows of width * 4 bytes.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A library log line captured around one decode call.
struct LogLine {
  int level = 0;
  std::string text;
};

struct Event {
  int number = 0;
  int64_t start_ms = kNoTime;
  int64_t end_ms = kNoTime;
  int x = 0, y = 0;
  int display_width = 0, display_height = 0;
  Picture picture;  // empty: nothing shown (a clearing event)
  std::string png;  // file name inside the output folder, empty without one
  int result = 0;   // the decoder's return code
  bool forced = false;
  bool damaged = false;  // the decoder failed or logged an error for it
  std::vector<LogLine> log;
  // ASS only.
  bool is_text = false;
  std::string text, style, name, effect, raw;
  int layer = 0, margin_l = 0, margin_r = 0, margin_v = 0;
  std::vector<std::string> fields;  // the dialogue record's nine fields
};

}  // namespace tool

#endif  // SUBDEC_TOOL_TRACK_H
