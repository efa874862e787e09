// SPDX-License-Identifier: BSD-2-Clause
// What the host reads from a packet itself before handing it to a decoder:
// the forced flags, and for DVD the display area and stop time, which the
// decoder does not report.
#ifndef SUBDEC_PLAYER_PACKET_SCAN_H
#define SUBDEC_PLAYER_PACKET_SCAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

struct SpuControl {
  bool forced = false;  // a forced-display command (0x00) in a control sequence
  bool has_area = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool has_stop = false;
  int stop_date = 0;  // in the SPU's 1024/90000 s ticks
};

// Walks the control sequences of one DVD sub-picture unit, following the
// next-sequence offsets, with every read inside the packet.
SpuControl ScanSpuControl(const std::vector<uint8_t> &spu);

struct PgsScan {
  bool has_composition = false;  // a presentation segment is in the packet
  bool forced = false;           // one of its composition objects has flag 0x40
  int object_count = 0;
  int composition_state = 0;  // 0 update, 0x40 acquisition point, 0x80 epoch start
  bool has_end = false;       // an end-of-display-set segment is in the packet
};

// Reads the presentation segments of a PGS packet (one or more segments).
PgsScan ScanPgsPacket(const std::vector<uint8_t> &packet);

}  // namespace player

#endif  // SUBDEC_PLAYER_PACKET_SCAN_H
