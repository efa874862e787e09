// SPDX-License-Identifier: BSD-2-Clause
// The spumux stream of examples/vobsub/make-contrast.sh end to end: demuxed
// by libavformat from the .idx/.sub pair, decoded by the disc-picture
// decoder, and compared pixel by pixel with the pictures the script gave
// spumux (recomputed here from the same rule).
extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "subdec/idxsub_decoder.h"

namespace {

struct Source {
  uint8_t r, g, b, a;
};

// Picture k of the script: three bands of contrast 3k+1..3k+3 in a 519x81 box.
Source SourcePixel(int k, int x, int y) {
  if (x < 100 || x >= 619 || y < 400 || y >= 481) return {0, 0, 0, 0};
  const int level = 3 * k + (x - 100) * 3 / 519 + 1;
  return {uint8_t(16 * level), uint8_t(255 - 16 * level), uint8_t((37 * level) & 255),
          uint8_t(17 * level)};
}

TEST(IdxsubContrastStream, EveryContrastLevelForcedFlagAndTimesComeThrough) {
  const std::string path = std::string(SUBDEC_EXAMPLES_DIR) + "/vobsub/spumux-contrast.idx";
  AVFormatContext *fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0) << path;
  ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  ASSERT_EQ(fmt->nb_streams, 1u);
  const uint32_t palette[16] = {0x10ef25, 0x20df4a, 0x30cf6f};  // the .idx line
  IdxsubDecoder *dec = nullptr;
  ASSERT_EQ(IdxsubDecoderCreate(&dec), 0);
  AVPacket *pkt = av_packet_alloc();
  std::set<int> alphas;
  int k = 0;
  while (av_read_frame(fmt, pkt) >= 0) {
    SCOPED_TRACE(k);
    IdxsubUnit unit = {};
    unit.pu8Data = pkt->data;
    unit.u32Len = uint32_t(pkt->size);
    unit.u64Pts = uint64_t(av_rescale_q(pkt->pts, fmt->streams[0]->time_base, {1, 1000}));
    unit.pu32Palette = palette;
    IdxsubPicture pic;
    ASSERT_EQ(IdxsubDecoderDecode(dec, &unit, &pic), SUBDEC_RESULT_OUTPUT);
    EXPECT_EQ(pic.u64Pts, uint64_t(1540 + 3000 * k));
    // Two sequences: the first starts the display, the second stops it 2 s on
    // (176 ticks of 1024/90000 s).
    EXPECT_EQ(pic.s32StartMs, 0);
    EXPECT_EQ(pic.s32EndMs, 2002);
    EXPECT_EQ(pic.u32ChangeCount, 0u);
    EXPECT_EQ(pic.bForced, k == 4 ? 1u : 0u);
    // spumux pads the box to an even 520 x 82: the padding is transparent.
    EXPECT_EQ(pic.s32X, 100);
    EXPECT_EQ(pic.s32Y, 400);
    EXPECT_EQ(pic.s32Width, 520);
    EXPECT_EQ(pic.s32Height, 82);
    int wrong = 0;
    for (int y = 0; y < 576; ++y) {
      for (int x = 0; x < 720; ++x) {
        const Source want = SourcePixel(k, x, y);
        const bool inside = x >= pic.s32X && x < pic.s32X + pic.s32Width && y >= pic.s32Y &&
                            y < pic.s32Y + pic.s32Height;
        const uint8_t *got =
            inside ? pic.au8Rgba[pic.pu8Pixels[(y - pic.s32Y) * pic.s32Width + x - pic.s32X]]
                   : nullptr;
        const int alpha = got != nullptr ? got[3] : 0;
        alphas.insert(alpha);
        if (alpha != want.a) ++wrong;
        // The .idx palette holds the first picture's colours.
        if (k == 0 && want.a != 0 &&
            (got == nullptr || got[0] != want.r || got[1] != want.g || got[2] != want.b))
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    av_packet_unref(pkt);
    ++k;
  }
  EXPECT_EQ(k, 5);
  EXPECT_EQ(alphas.size(), 16u) << "every contrast level, 0 to 15, times 17";
  av_packet_free(&pkt);
  IdxsubDecoderDelete(dec);
  avformat_close_input(&fmt);
}

}  // namespace
