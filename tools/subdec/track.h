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

// A subtitle track the program offers; its packets are read one at a time
// (see demux.h), never all held. A DVB PID carrying several services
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
  // Filled as packets are read (info reads them all, decode counts as it goes).
  size_t packet_count = 0;
  int64_t first_ms = kNoTime, last_ms = kNoTime;
  // TS: the PID; -1 in other containers.
  int pid = -1;
  bool is_default = false, is_forced = false;  // the container's disposition
};

// One picture of an event: RGBA rows of width * 4 bytes, placed at (x, y) on
// the display. An event may hold several (PGS composes up to two objects, a
// DVB page one per region), each with its own position and forced flag.
struct Picture {
  int x = 0, y = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // emptied by the sink once the picture is written
  bool forced = false;        // PGS forced-on object, DVD forced start display
  int id = -1;                // PGS object id, DVB region id; -1 when none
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
  int display_width = 0, display_height = 0;
  std::vector<Picture> pictures;  // none: nothing shown (a clearing event)
  int result = 0;                 // the decoder's return code
  bool damaged = false;           // the decoder failed or logged an error for it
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
