// SPDX-License-Identifier: BSD-2-Clause
#include "player/dvb_payload.h"

namespace player {

std::vector<uint8_t> DvbPayload(const std::vector<uint8_t> &packet, int composition_page,
                                int ancillary_page) {
  size_t at = 0;
  if (packet.size() >= 3 && packet[0] == 0x20 && packet[1] == 0x00 && packet[2] == 0x0F) at = 2;

  std::vector<uint8_t> out;
  out.reserve(packet.size() - at + 1);
  // Walk whole segments: sync 0x0F, type, page id (2), length (2), data.
  while (at + 6 <= packet.size() && packet[at] == 0x0F) {
    size_t length = static_cast<size_t>(packet[at + 4]) << 8 | packet[at + 5];
    if (at + 6 + length > packet.size()) break;  // truncated: hand over what is whole
    int page = packet[at + 2] << 8 | packet[at + 3];
    if (composition_page < 0 || page == composition_page || page == ancillary_page)
      out.insert(out.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                 packet.begin() + static_cast<std::ptrdiff_t>(at + 6 + length));
    at += 6 + length;
  }
  if (composition_page < 0 && at < packet.size() && packet[at] != 0xFF) {
    // Not a clean run of segments: pass the rest as it is and let the decoder judge it.
    out.insert(out.end(), packet.begin() + static_cast<std::ptrdiff_t>(at), packet.end());
    return out;
  }
  out.push_back(0xFF);
  return out;
}

}  // namespace player
