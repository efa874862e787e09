// SPDX-License-Identifier: BSD-2-Clause
// Turning what a demuxer hands over for DVB into the form DvbsubtDecode takes:
// the PES data field from the first sync byte through the 0xFF end marker.
#ifndef SUBDEC_PLAYER_DVB_PAYLOAD_H
#define SUBDEC_PLAYER_DVB_PAYLOAD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

// Strips a leading data identifier / stream id (0x20 0x00) and restores the
// end marker that FFmpeg's TS demuxer drops. When @p composition_page is not
// -1 only segments of that page and of @p ancillary_page are kept, so one
// service of a shared PID is decoded alone.
std::vector<uint8_t> DvbPayload(const std::vector<uint8_t> &packet, int composition_page,
                                int ancillary_page);

}  // namespace player

#endif  // SUBDEC_PLAYER_DVB_PAYLOAD_H
