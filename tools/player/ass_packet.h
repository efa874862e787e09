// SPDX-License-Identifier: BSD-2-Clause
// What a player hands the ASS parser for one packet. Demuxers (Matroska,
// FFmpeg's .ass reader) give ReadOrder,Layer,Style,Name,MarginL,MarginR,
// MarginV,Effect,Text with the times in the packet's pts and duration; the
// parser takes the "Dialogue:" line the script itself would hold.
#ifndef SUBDEC_PLAYER_ASS_PACKET_H
#define SUBDEC_PLAYER_ASS_PACKET_H

#include <cstdint>
#include <string>

namespace player {

// H:MM:SS.cc, the script's own time form; kNoTime and negative times as 0.
std::string AssTime(int64_t ms);

// "Dialogue: Layer,Start,End,Style,...,Text\n" from a demuxed packet.
std::string AssDialogueLine(const std::string &packet, int64_t start_ms, int64_t end_ms);

}  // namespace player

#endif  // SUBDEC_PLAYER_ASS_PACKET_H
