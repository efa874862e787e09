// Just enough MPEG-TS and PES walking to cut DVB subtitle payloads out of a
// stream, in the form DvbsubtDecode takes: from the first segment's 0x0F sync
// byte through the 0xFF end marker.
#ifndef SUBDEC_TESTS_DVB_STREAM_WALK_H
#define SUBDEC_TESTS_DVB_STREAM_WALK_H

#include <stdint.h>

#include <string>
#include <vector>

namespace dvbtest {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const std::string &path, Bytes *out);

// Whole PES packets of private stream 1 (0xBD) from a 188-byte-packet TS,
// in stream order, per PID.
std::vector<Bytes> TsPrivatePes(const Bytes &ts);

// Whole PES packets of private stream 1 from back-to-back PES packets
// (padding and other streams skipped).
std::vector<Bytes> SplitPes(const Bytes &pes);

// The subtitle payload of one PES packet: its data field without the data
// identifier and stream id. Empty when the packet is not a DVB subtitle PES.
Bytes SubtitlePayload(const Bytes &pes);

}  // namespace dvbtest

#endif
