// SPDX-License-Identifier: BSD-2-Clause
// A subtitle track as a player's demuxer sees it: where it lives in the
// container, its codec data and its packets. Nothing here is part of the
// library; it is what the programs around it share.
#ifndef SUBDEC_PLAYER_TRACK_H
#define SUBDEC_PLAYER_TRACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "player/bytes.h"

namespace player {

enum class Family { kUnknown, kDvb, kPgs, kIdxsub, kAss };

const char *FamilyName(Family family);

// One demuxed packet; times in milliseconds, kNoTime when the container has none.
constexpr int64_t kNoTime = INT64_MIN;
struct Packet {
  int64_t pts_ms = kNoTime;
  int64_t duration_ms = kNoTime;
  Bytes data;
};

// A subtitle track. A DVB PID carrying several services is offered once per
// service (composition page + ancillary page).
struct Track {
  int number = 0;            // what --stream selects
  int container_stream = 0;  // libavformat's stream index
  std::string codec;         // libavformat's codec name
  Family family = Family::kUnknown;
  std::string language;
  int width = 0, height = 0;              // canvas from the container (0 when unknown)
  int video_width = 0, video_height = 0;  // first video stream of the file
  // Its pixels' shape (sample aspect ratio) where the file says, 0/0 otherwise.
  int video_sar_num = 0, video_sar_den = 0;
  Bytes extradata;
  int composition_page = -1, ancillary_page = -1;  // DVB service, -1: whole PID
  int pid = -1;                                    // TS: the PID; -1 in other containers
  bool is_default = false, is_forced = false;      // the container's disposition
  // Counted as packets are read (Demuxer::Next).
  size_t packet_count = 0;
  int64_t first_ms = kNoTime, last_ms = kNoTime;
  std::vector<Packet> packets;  // filled by DemuxFile only
};

}  // namespace player

#endif  // SUBDEC_PLAYER_TRACK_H
