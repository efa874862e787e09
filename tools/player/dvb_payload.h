// SPDX-License-Identifier: BSD-2-Clause
// How a player cuts what its demuxer hands over for DVB subtitles. A PES
// packet's data field starts with the data identifier 0x20 and the subtitle
// stream id 0x00, then the segments (each from its sync byte 0x0F), then the
// end marker 0xFF. Some demuxers (Matroska) hand over the segments alone.
#ifndef SUBDEC_PLAYER_DVB_PAYLOAD_H
#define SUBDEC_PLAYER_DVB_PAYLOAD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

struct Track;

// Where the segments of @p data start: 2 when it begins as a data field does,
// with the data identifier and stream id (0x20 0x00) followed by a segment's
// sync byte or by the end marker (a field with no segment); else 0, and the
// bytes are handed over as they are. A demuxer that cuts a stream at
// arbitrary places (a raw .pes read in fixed-size chunks) yields chunks that
// may begin with 0x20 0x00 by chance: they are no data field, and the decoder
// is left to judge and log them as they are.
size_t DvbDataFieldStart(const uint8_t *data, size_t size);

// Page id of the first page composition segment of @p data, or -1: the
// service a player decodes when the stream names none.
int DvbFirstCompositionPage(const uint8_t *data, size_t size);

// The service a whole track is decoded as when the stream names none and all
// of it is at hand (the expectation table, the comparisons): the page of the
// track's first page composition, else page 1. The command, which streams,
// lets DvbPageDriver find it as the packets come instead.
int DvbTrackPage(const Track &track);

// What DvbsubtDecode takes: the segments from the first sync byte, with the
// end marker that FFmpeg's TS demuxer drops restored. When
// @p composition_page is not -1 only segments of that page and of
// @p ancillary_page are kept, so one service of a shared PID is decoded alone.
std::vector<uint8_t> DvbPayload(const std::vector<uint8_t> &packet, int composition_page,
                                int ancillary_page);

}  // namespace player

#endif  // SUBDEC_PLAYER_DVB_PAYLOAD_H
