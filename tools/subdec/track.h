// The program's own view of a subtitle track: what the demuxer found and the
// events a decoder made of it. Nothing here is part of the library.
#ifndef SUBDEC_TOOL_TRACK_H
#define SUBDEC_TOOL_TRACK_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

enum class Family { kUnknown, kDvb, kPgs, kIdxsub, kAss };

const char *FamilyName(Family family);

// One demuxed packet; times in milliseconds, kNoTime when the container has none.
constexpr int64_t kNoTime = INT64_MIN;
struct Packet {
  int64_t pts_ms = kNoTime;
  int64_t duration_ms = kNoTime;
  std::vector<uint8_t> data;
};

// A subtitle track the program offers. A DVB PID carrying several services
// is offered once per service (composition page + ancillary page).
struct Track {
  int number = 0;            // what --stream selects
  int container_stream = 0;  // libavformat's stream index
  std::string codec;         // libavformat's codec name
  Family family = Family::kUnknown;
  std::string language;
  int width = 0, height = 0;              // canvas from the container (0 when unknown)
  int video_width = 0, video_height = 0;  // first video stream of the file
  std::vector<uint8_t> extradata;
  int composition_page = -1, ancillary_page = -1;  // DVB service, -1: whole PID
  std::vector<Packet> packets;
};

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
