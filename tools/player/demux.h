// SPDX-License-Identifier: BSD-2-Clause
// Reading subtitle tracks out of any container libavformat knows.
#ifndef SUBDEC_PLAYER_DEMUX_H
#define SUBDEC_PLAYER_DEMUX_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/track.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace player {

class ByteSource;

// Reads one file packet by packet, so a file of any length costs only the
// packets in flight.
class Demuxer {
 public:
  Demuxer();
  Demuxer(const Demuxer &) = delete;
  Demuxer &operator=(const Demuxer &) = delete;
  ~Demuxer();

  // Opens @p path ("-" reads standard input) and lists its subtitle tracks
  // (their packets are not read: Track::packets stays empty).
  bool Open(const std::string &path, std::string *error);
  std::vector<Track> &tracks() { return tracks_; }

  // The next packet of any subtitle track: @p first_track is the first of
  // the tracks it belongs to (a DVB PID split into services gives the same
  // packet to each track of that container stream). False at the end. Each
  // track's packet_count, first_ms and last_ms grow as packets are read.
  bool Next(int *first_track, Packet *packet);
  // The next packet of @p track only; the others' packets are skipped.
  bool NextOf(const Track &track, Packet *packet);

  // Bytes consumed so far and the input's size (-1 when unknown: a pipe).
  int64_t position() const;
  int64_t size() const { return size_; }

 private:
  // A file of bare DVB subtitle PES packets (a PID's packets cut out of a
  // TS, as capture tools write them): libavformat reads such a file as raw
  // chunks that split packets anywhere, so it is walked here, packet by
  // packet, with each packet's own time stamp.
  bool OpenPes(const std::string &path);
  bool NextPes(Packet *packet);
  bool pes_ = false;
  // The PES walk's input, and standard input's for libavformat.
  std::unique_ptr<ByteSource> in_;
  AVIOContext *avio_ = nullptr;

  AVFormatContext *fmt_ = nullptr;
  AVPacket *pkt_ = nullptr;
  std::vector<Track> tracks_;
  std::vector<int> first_track_of_;  // per container stream, -1 for none
  int64_t size_ = -1;
};

struct Demuxed {
  std::vector<Track> tracks;  // subtitle tracks in container order
  std::string error;          // set when the file could not be read
};

// Opens @p path, lists its subtitle tracks and, when @p with_packets, reads
// every packet of them into Track::packets (the whole track in memory). @p progress gets (bytes
// read, file size) now and then.
Demuxed DemuxFile(const std::string &path, bool with_packets,
                  const std::function<void(int64_t, int64_t)> &progress);

}  // namespace player

#endif  // SUBDEC_PLAYER_DEMUX_H
