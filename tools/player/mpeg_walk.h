// SPDX-License-Identifier: BSD-2-Clause
// Container walking that needs no libavformat: enough MPEG-TS, PES, MPEG-PS
// and .sup parsing to cut subtitle packets out of a file, for the unit tests
// and the builds without FFmpeg (the cross builds). Every read stays inside
// the buffer; damaged input yields fewer packets, never a fault.
#ifndef SUBDEC_PLAYER_MPEG_WALK_H
#define SUBDEC_PLAYER_MPEG_WALK_H

#include <cstdint>
#include <vector>

#include "player/bytes.h"

namespace player {

// Whole PES packets of private stream 1 (0xBD) from a 188-byte-packet TS,
// in stream order, over all PIDs.
std::vector<Bytes> TsPrivatePes(const Bytes &ts);

// Whole PES packets of private stream 1 from back-to-back PES packets
// (padding and other streams skipped, resynchronised on start codes).
std::vector<Bytes> SplitPes(const Bytes &pes);

// What DvbsubtDecode gets from one DVB subtitle PES packet: its data field
// without the data identifier and stream id, through DvbPayload (so exactly
// what the command hands over for the same segments). Empty when the packet
// is not a DVB subtitle PES.
Bytes DvbPesPayload(const Bytes &pes);

// The sub-picture units of a DVD program stream (.sub): private stream 1
// payloads of each sub-stream joined until the unit's own size word is
// reached, in the order they complete.
std::vector<Bytes> ProgramStreamSpus(const Bytes &ps);

// One record of a .sup file: "PG", 90 kHz PTS and DTS, one segment.
struct SupSegment {
  int64_t pts = 0;  // 90 kHz
  Bytes segment;    // type, 16-bit length, payload: one PgsSubDecode packet
};

// The segments of a .sup file; false when a record is not "PG" or is cut
// short (the records before it are kept in @p out).
bool SupSegments(const Bytes &file, std::vector<SupSegment> *out);

}  // namespace player

#endif  // SUBDEC_PLAYER_MPEG_WALK_H
