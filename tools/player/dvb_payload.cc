// SPDX-License-Identifier: BSD-2-Clause
#include "player/dvb_payload.h"

#include "player/track.h"

namespace player {

namespace {

// Cuts DVB subtitle data along its segments, each a 6-byte header and a body whose length the
// header gives. The walks start where DvbDataFieldStart says and step from sync byte to sync byte.
// One finds the page of the first composition, for a packet or a track; the other, DvbPayload,
// copies segments for the decoder, by page if asked.
constexpr uint8_t kDataIdentifier = 0x20, kStreamId = 0x00, kSync = 0x0F, kEndMarker = 0xFF;
constexpr uint8_t kPageComposition = 0x10;
constexpr size_t kSegmentHeader = 6;  // sync, type, page id (2), length (2)

size_t SegmentLength(const uint8_t *at) { return static_cast<size_t>(at[4]) << 8 | at[5]; }
int SegmentPage(const uint8_t *at) { return at[2] << 8 | at[3]; }

}  // namespace

size_t DvbDataFieldStart(const uint8_t *data, size_t size) {
  return size >= 3 && data[0] == kDataIdentifier && data[1] == kStreamId &&
                 (data[2] == kSync || data[2] == kEndMarker)
             ? 2
             : 0;
}

int DvbFirstCompositionPage(const uint8_t *data, size_t size) {
  // A whole header is enough here, so a composition whose body is cut short still gives its page.
  for (size_t at = DvbDataFieldStart(data, size); at + kSegmentHeader <= size && data[at] == kSync;
       at += kSegmentHeader + SegmentLength(data + at)) {
    if (data[at + 1] == kPageComposition) return SegmentPage(data + at);
  }
  return -1;
}

int DvbTrackPage(const Track &track) {
  for (const Packet &packet : track.packets) {
    const int page = DvbFirstCompositionPage(packet.data.data(), packet.data.size());
    if (page >= 0) return page;
  }
  return 1;
}

std::vector<uint8_t> DvbPayload(const std::vector<uint8_t> &packet, int composition_page,
                                int ancillary_page) {
  const uint8_t *data = packet.data();
  size_t at = DvbDataFieldStart(data, packet.size());
  std::vector<uint8_t> out;
  out.reserve(packet.size() - at + 1);
  // Whole segments only.
  while (at + kSegmentHeader <= packet.size() && data[at] == kSync) {
    const size_t length = SegmentLength(data + at);
    if (at + kSegmentHeader + length > packet.size()) break;  // truncated: hand over what is whole
    const int page = SegmentPage(data + at);
    // An ancillary page of -1 matches nothing, as page ids read here lie between 0 and 65535.
    if (composition_page < 0 || page == composition_page || page == ancillary_page)
      out.insert(out.end(), data + at, data + at + kSegmentHeader + length);
    at += kSegmentHeader + length;
  }
  // Without a page filter, a cut or unrecognised tail goes out as it came and no end marker is
  // added. With a filter, the tail is dropped and the marker closes the output.
  if (composition_page < 0 && at < packet.size() && data[at] != kEndMarker) {
    // Not a clean run of segments: pass the rest as it is and let the decoder judge it.
    out.insert(out.end(), data + at, data + packet.size());
    return out;
  }
  out.push_back(kEndMarker);
  return out;
}

}  // namespace player
