// SPDX-License-Identifier: BSD-2-Clause
// dvd1: IdxsubDecode once per packet with the colours of the track's .idx
// header (player::IdxDecoderColours), no duration limit, the command's time
// stamp. An event is a call that returned 0 with a picture.
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/idx_header.h"
#include "subdec/idxsub.h"
#include "tests/expected/kinds.h"

namespace expected {

void RunDvd1(const player::Track &track, Rows *rows) {
  uint32_t colours[16];
  // The colours are worked out once, since the header belongs to the track and not to a packet.
  player::IdxDecoderColours(
      player::ParseIdxHeader(std::string(track.extradata.begin(), track.extradata.end())), colours);
  Results results;
  int events = 0;
  for (size_t i = 0; i < track.packets.size(); ++i) {
    const player::Packet &pkt = track.packets[i];
    IdxPacket in;
    memset(&in, 0, sizeof in);
    in.u32Len = static_cast<uint32_t>(pkt.data.size());
    in.pu8Addr = pkt.data.data();
    // The signed stamp passes through an unsigned field and is cast back for the row, so a
    // negative value survives: -1 becomes 2^64 - 1 and prints as -1 again.
    in.u64Pts = static_cast<uint64_t>(pkt.pts_ms);
    in.u32Duration = UINT32_MAX;
    IdxSubInfo out;
    // Cleared for every packet: if the call sets no picture, the free below gets a null pointer
    // and not the block already freed for the packet before.
    memset(&out, 0, sizeof out);
    const int32_t rc = IdxsubDecode(&in, &out, colours);
    results.Add(rc);
    if (rc == 0 && out.pu8PicData != nullptr) {
      // Only the first four palette entries are hashed, as bytes in memory.
      rows->Add("event " + std::to_string(++events) + " pkt=" + std::to_string(i) +
                " t=" + std::to_string(static_cast<int64_t>(out.u64Pts)) +
                " dur=" + std::to_string(out.u32Duration) + " head=" + std::to_string(out.u32Head) +
                " xy=" + std::to_string(out.s32X) + "," + std::to_string(out.s32Y) +
                " w=" + std::to_string(out.s32Width) + " h=" + std::to_string(out.s32Height) +
                " size=" + std::to_string(out.u32PicSize) +
                " pal=" + HashOf(out.au32Palette, 4 * sizeof out.au32Palette[0]) +
                " pix=" + HashOf(out.pu8PicData, out.u32PicSize));
    }
    // Outside the condition, so a block handed back along with a nonzero code is released too.
    free(out.pu8PicData);
  }
  rows->Add("track " + results.Summary() + " events=" + std::to_string(events) + " " +
            LogSummary());
}

}  // namespace expected
