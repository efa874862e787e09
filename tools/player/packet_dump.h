// SPDX-License-Identifier: BSD-2-Clause
// Demuxed tracks saved to a file and read back, so that a program without
// libavformat (a cross build under an emulator) can decode exactly the packets
// the demuxer gave on another machine. Every integer is written big-endian,
// so a dump reads the same on every CPU.
#ifndef SUBDEC_PLAYER_PACKET_DUMP_H
#define SUBDEC_PLAYER_PACKET_DUMP_H

#include <string>
#include <vector>

#include "player/track.h"

namespace player {

// The tracks with every field and packet (pts, duration, bytes).
Bytes EncodeDump(const std::vector<Track> &tracks);

// False when @p dump is not a whole, well-formed dump; @p tracks then holds
// the tracks read whole before the fault.
bool DecodeDump(const Bytes &dump, std::vector<Track> *tracks);

}  // namespace player

#endif  // SUBDEC_PLAYER_PACKET_DUMP_H
