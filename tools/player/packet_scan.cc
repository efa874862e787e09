// SPDX-License-Identifier: BSD-2-Clause
#include "player/packet_scan.h"

namespace player {

namespace {

// Pulls display facts out of raw DVD and PGS packets without decoding any picture. ScanSpuControl
// hops along a chain of control sequences, while ScanPgsPacket steps over segments by their
// length. Both read 16-bit values through Be16, which does no bounds check, so callers first make
// sure that two bytes are there. Damaged input ends the walk, and what was found up to then is
// returned.
int Be16(const std::vector<uint8_t> &d, size_t at) { return d[at] << 8 | d[at + 1]; }

}  // namespace

SpuControl ScanSpuControl(const std::vector<uint8_t> &spu) {
  SpuControl info;
  if (spu.size() < 4) return info;
  size_t seq = static_cast<size_t>(Be16(spu, 2));
  // Sequences chain forward; a sequence pointing to itself ends the chain.
  for (int guard = 0; guard < 64 && seq + 4 <= spu.size(); ++guard) {
    int date = Be16(spu, seq);
    size_t next = static_cast<size_t>(Be16(spu, seq + 2));
    size_t at = seq + 4;
    bool end = false;
    while (at < spu.size() && !end) {
      uint8_t cmd = spu[at++];
      switch (cmd) {
        case 0x00:
          info.forced = true;
          break;
        case 0x01:
          break;
        case 0x02:
          // The first stop command wins; an area command, by contrast, overwrites an earlier one.
          if (!info.has_stop) {
            info.has_stop = true;
            info.stop_date = date;
          }
          break;
        case 0x03:
        case 0x04:
          at += 2;
          break;
        case 0x05:
          // Two 12-bit values share three bytes: 12 34 56 gives left 0x123 and right 0x456. A
          // cut-off area is ignored, and the step below then ends the loop.
          if (at + 6 <= spu.size()) {
            info.has_area = true;
            info.left = spu[at] << 4 | spu[at + 1] >> 4;
            info.right = (spu[at + 1] & 0x0F) << 8 | spu[at + 2];
            info.top = spu[at + 3] << 4 | spu[at + 4] >> 4;
            info.bottom = (spu[at + 4] & 0x0F) << 8 | spu[at + 5];
          }
          at += 6;
          break;
        case 0x06:
          at += 4;
          break;
        case 0xFF:
          end = true;
          break;
        default:
          end = true;
          break;  // unknown: its argument size is unknown too
      }
    }
    // Offsets must grow, so a backward link cannot loop.
    if (next <= seq) break;
    seq = next;
  }
  return info;
}

PgsScan ScanPgsPacket(const std::vector<uint8_t> &packet) {
  PgsScan scan;
  size_t at = 0;
  // A .sup record keeps its "PG" + PTS + DTS header in some demuxers' output.
  if (packet.size() >= 13 && packet[0] == 'P' && packet[1] == 'G') at = 10;
  while (at + 3 <= packet.size()) {
    uint8_t type = packet[at];
    size_t length = static_cast<size_t>(Be16(packet, at + 1));
    size_t body = at + 3;
    // A segment cut short ends the scan, keeping earlier results.
    if (body + length > packet.size()) break;
    if (type == 0x16 && length >= 11) {
      scan.has_composition = true;
      scan.composition_state = packet[body + 7];
      scan.object_count = packet[body + 10];
      size_t obj = body + 11;
      // The object count is only a claim; the segment's end also bounds the loop.
      for (int i = 0; i < scan.object_count && obj + 8 <= body + length; ++i) {
        uint8_t flags = packet[obj + 3];
        if (flags & 0x40) scan.forced = true;
        obj += (flags & 0x80) ? 16 : 8;  // cropped objects carry a crop rectangle
      }
    }
    if (type == 0x80) scan.has_end = true;
    at = body + length;
  }
  return scan;
}

}  // namespace player
