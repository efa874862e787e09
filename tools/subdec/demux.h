// Reading subtitle tracks out of any container libavformat knows, one packet
// at a time, so a file of any length costs the packets in flight only.
#ifndef SUBDEC_TOOL_DEMUX_H
#define SUBDEC_TOOL_DEMUX_H

#include <cstdint>
#include <string>
#include <vector>

#include "track.h"

struct AVFormatContext;
struct AVPacket;

namespace tool {

class Demuxer {
 public:
  Demuxer() = default;
  Demuxer(const Demuxer &) = delete;
  Demuxer &operator=(const Demuxer &) = delete;
  ~Demuxer();

  // Opens @p path ("-" reads standard input) and lists its subtitle tracks.
  bool Open(const std::string &path, std::string *error);
  std::vector<Track> &tracks() { return tracks_; }

  // The next packet of any subtitle track: @p first_track is the first of
  // the tracks it belongs to (a DVB PID split into services gives the same
  // packet to each of them, see SameStream). False at the end of the file.
  bool Next(int *first_track, Packet *packet);
  // The next packet of @p track only; the others' packets are skipped.
  bool NextOf(const Track &track, Packet *packet);
  // True when @p b reads the same container stream as @p a.
  static bool SameStream(const Track &a, const Track &b) {
    return a.container_stream == b.container_stream;
  }

  // Bytes consumed so far and the input's size (-1 when unknown: a pipe).
  int64_t position() const;
  int64_t size() const { return size_; }

 private:
  AVFormatContext *fmt_ = nullptr;
  AVPacket *pkt_ = nullptr;
  std::vector<Track> tracks_;
  std::vector<int> first_track_of_;  // per container stream, -1 for none
  int64_t size_ = -1;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_DEMUX_H
