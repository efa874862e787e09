// Reading subtitle tracks out of any container libavformat knows.
#ifndef SUBDEC_PLAYER_DEMUX_H
#define SUBDEC_PLAYER_DEMUX_H

#include <functional>
#include <string>
#include <vector>

#include "player/track.h"

namespace player {

struct Demuxed {
  std::vector<Track> tracks;  // subtitle tracks in container order
  std::string error;          // set when the file could not be read
};

// Opens @p path, lists its subtitle tracks and, when @p with_packets, reads
// every packet of them. @p progress gets (bytes read, file size) now and then.
Demuxed DemuxFile(const std::string &path, bool with_packets,
                  const std::function<void(int64_t, int64_t)> &progress);

}  // namespace player

#endif  // SUBDEC_PLAYER_DEMUX_H
