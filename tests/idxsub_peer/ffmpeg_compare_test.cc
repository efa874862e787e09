// SPDX-License-Identifier: BSD-2-Clause
// The disc-picture decoder against libavcodec's DVD subtitle decoder (used
// as a black box through its public API) on every VobSub and DVD stream of
// the examples and the public samples: each picture composited at its
// position must look the same (libavcodec crops transparent borders, so the
// comparison is of what a viewer sees), colours within 1 per channel, the
// same start and end times and the same forced flag.
//
// Extra files (e.g. the benchmark streams) can be named in
// SUBDEC_PEER_FILES, separated by ':'. A per-file line is printed for the
// record.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "subdec/idxsub_decoder.h"
#include "tests/support/recording_host.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// A picture laid on a canvas of transparent pixels.
struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgba> px;
  // Grows the canvas until it covers columns below x1 and rows below y1, and never shrinks it: a
  // 10x5 canvas after Fit(8, 9) is 10x9. A new width changes where each row starts in px, so the
  // old pixels are copied row by row into a fresh buffer. Code that writes px directly must call
  // this first.
  void Fit(int x1, int y1) {
    if (x1 <= w && y1 <= h) return;
    Canvas bigger;
    bigger.w = std::max(w, x1);
    bigger.h = std::max(h, y1);
    bigger.px.assign(size_t(bigger.w) * bigger.h, Rgba{0, 0, 0, 0});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bigger.px[size_t(y) * bigger.w + x] = px[size_t(y) * w + x];
    *this = bigger;
  }
  // Anything past the right or bottom edge reads as transparent, so canvases of different sizes
  // compare without padding. Only the upper bounds are tested; x and y must not be negative.
  Rgba At(int x, int y) const { return x < w && y < h ? px[size_t(y) * w + x] : Rgba{0, 0, 0, 0}; }
};

// One decoder's result for one packet, in a form shared by both decoders. The flag got separates
// "no picture" from a picture that is wholly transparent.
struct Shown {
  bool got = false;
  Canvas canvas;
  int64_t startMs = 0, endMs = -1;  // end -1: until the next picture
  bool forced = false;
};

// Reads sixteen hexadecimal colours after "palette:" in the extradata text. The std::string copy
// supplies the terminating NUL that strtoul relies on, which raw extradata need not have within
// its size. After a false return the array may be partly filled or untouched, so it must not be
// used.
bool ParsePalette(const AVCodecParameters *par, uint32_t colours[16]) {
  if (par->extradata == nullptr || par->extradata_size <= 0) return false;
  std::string text(reinterpret_cast<const char *>(par->extradata), size_t(par->extradata_size));
  size_t at = text.find("palette:");
  if (at == std::string::npos) return false;
  const char *p = text.c_str() + at + 8;
  for (int i = 0; i < 16; ++i) {
    while (*p == ' ' || *p == ',') ++p;
    char *end = nullptr;
    unsigned long v = strtoul(p, &end, 16);
    // strtoul leaves end at p when it finds no digits, so a short list is refused instead of
    // leaving later entries unset: with two colours only, the loop returns at i == 2.
    if (end == p) return false;
    colours[i] = uint32_t(v & 0xFFFFFF);
    p = end;
  }
  return true;
}

Shown Peer(AVCodecContext *ctx, const AVPacket *in) {
  Shown s;
  // The clone is a second reference to the same packet, so freeing it below leaves the caller's
  // packet intact for Mine.
  AVPacket *pkt = av_packet_clone(in);
  AVSubtitle sub;
  int got = 0;
  // sub is not initialised here, so it is read and freed only inside this branch, after the
  // decoder has reported a subtitle.
  if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
    s.got = true;
    s.startMs = sub.start_display_time;
    // libavcodec says 0 when the unit has no stop command.
    s.endMs = sub.end_display_time == 0 ? -1 : int64_t(sub.end_display_time);
    for (unsigned i = 0; i < sub.num_rects; ++i) {
      const AVSubtitleRect *r = sub.rects[i];
      if (r->type != SUBTITLE_BITMAP) continue;
      // One forced rectangle is enough to mark the whole picture as forced.
      s.forced = s.forced || (r->flags & AV_SUBTITLE_FLAG_FORCED) != 0;
      // Growing per rectangle lets several share one canvas at their own positions; where they
      // overlap, the later one overwrites the earlier.
      s.canvas.Fit(r->x + r->w, r->y + r->h);
      const uint32_t *pal = reinterpret_cast<const uint32_t *>(r->data[1]);
      for (int y = 0; y < r->h; ++y) {
        for (int x = 0; x < r->w; ++x) {
          // data[0] holds palette indices in rows linesize[0] bytes apart, which may be more than
          // r->w. The palette entries are 32-bit words with alpha on top: 0xFF10EF25 becomes r
          // 0x10, g 0xEF, b 0x25, a 0xFF.
          const uint32_t c = pal[r->data[0][size_t(y) * r->linesize[0] + x]];
          s.canvas.px[size_t(r->y + y) * s.canvas.w + r->x + x] = {
              uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
        }
      }
    }
    avsubtitle_free(&sub);
  }
  av_packet_free(&pkt);
  return s;
}

// Produces the same record as Peer from this project's decoder. The unit's timestamp stays 0
// because only the display times relative to the unit are compared. Any result but
// SUBDEC_RESULT_OUTPUT counts as no picture.
Shown Mine(IdxsubDecoder *dec, const AVPacket *pkt, const uint32_t *palette) {
  Shown s;
  IdxsubUnit unit = {};
  unit.pu8Data = pkt->data;
  unit.u32Len = uint32_t(pkt->size);
  unit.pu32Palette = palette;
  IdxsubPicture pic;
  if (IdxsubDecoderDecode(dec, &unit, &pic) != SUBDEC_RESULT_OUTPUT) return s;
  s.got = true;
  s.startMs = pic.s32StartMs;
  s.endMs = pic.s32EndMs;
  s.forced = pic.bForced != 0;
  s.canvas.Fit(pic.s32X + pic.s32Width, pic.s32Y + pic.s32Height);
  for (int y = 0; y < pic.s32Height; ++y) {
    for (int x = 0; x < pic.s32Width; ++x) {
      // Pixels are indices into the picture's colours, with rows exactly s32Width apart. The mask
      // keeps the index within 0 to 3.
      const uint8_t *c = pic.au8Rgba[pic.pu8Pixels[size_t(y) * pic.s32Width + x] & 3];
      s.canvas.px[size_t(pic.s32Y + y) * s.canvas.w + pic.s32X + x] = {c[0], c[1], c[2], c[3]};
    }
  }
  return s;
}

// Counts for one file. The same... counters advance only for packets where both decoders gave a
// picture, so each can be checked against pictures. worstChannel is a maximum that is printed but
// not asserted.
struct Tally {
  int pictures = 0, same = 0, sameAlpha = 0, sameTimes = 0, sameForced = 0, peerOnly = 0,
      mineOnly = 0;
  int worstChannel = 0;
};

// What a viewer sees: the alpha, and the colour wherever something shows.
void ComparePictures(const Shown &a, const Shown &b, Tally *t) {
  // Taking the larger extent covers borders that only one side kept; the other side reads as
  // transparent there.
  const int w = std::max(a.canvas.w, b.canvas.w), h = std::max(a.canvas.h, b.canvas.h);
  bool alphaSame = true, colourSame = true;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba p = a.canvas.At(x, y), q = b.canvas.At(x, y);
      // The bytes are promoted to int before subtracting, so 0 against 1 gives -1 and passes
      // instead of wrapping to 255.
      if (std::abs(p.a - q.a) > 1) alphaSame = false;
      // Colour is ignored only if both pixels are fully transparent; with alpha 0 against 1 it
      // still counts.
      if (p.a == 0 && q.a == 0) continue;
      const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      t->worstChannel = std::max(t->worstChannel, d);
      if (d > 1) colourSame = false;
    }
  }
  t->sameAlpha += alphaSame;
  t->same += alphaSame && colourSame;
  // Pixels have a tolerance of 1, but times and the forced flag must match exactly.
  t->sameTimes += a.startMs == b.startMs && a.endMs == b.endMs;
  t->sameForced += a.forced == b.forced;
}

// Compares every DVD stream of the file; false when it cannot be opened.
bool CompareFile(const std::string &path, bool *hasPalette, Tally *t) {
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  int index = -1;
  // The first DVD subtitle stream is taken; packets of other streams are skipped by the
  // stream_index test below.
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE && index < 0)
      index = int(i);
  if (index < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  const AVCodecParameters *par = fmt->streams[index]->codecpar;
  uint32_t colours[16];
  *hasPalette = ParsePalette(par, colours);
  const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
  AVCodecContext *ctx = avcodec_alloc_context3(codec);
  // Must come before avcodec_open2: the decoder reads the palette text from the context's
  // extradata when it initialises.
  avcodec_parameters_to_context(ctx, par);
  ctx->pkt_timebase = fmt->streams[index]->time_base;
  EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  IdxsubDecoder *dec = nullptr;
  EXPECT_EQ(IdxsubDecoderCreate(&dec), 0);
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index && pkt->size > 0) {
      const Shown theirs = Peer(ctx, pkt);
      // Without a parsed palette the colours array is not usable, so null is passed and the
      // decoder falls back to its default palette.
      const Shown mine = Mine(dec, pkt, *hasPalette ? colours : nullptr);
      if (theirs.got && mine.got) {
        ++t->pictures;
        ComparePictures(theirs, mine, t);
      } else if (theirs.got) {
        ++t->peerOnly;
      } else if (mine.got) {
        ++t->mineOnly;
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  IdxsubDecoderDelete(dec);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return true;
}

// A file that cannot be opened, or has no DVD stream, is reported on stdout and does not fail the
// test.
void CheckFile(const std::string &path) {
  SCOPED_TRACE(path);
  rec::Reset();
  Tally t;
  bool hasPalette = false;
  if (!CompareFile(path, &hasPalette, &t)) {
    printf("[peer] %s: not found or no DVD stream\n", path.c_str());
    return;
  }
  printf(
      "[peer] %s: %d pictures, look the same %d, alpha the same %d, times the same %d, forced "
      "the same %d, only libavcodec %d, only subdec %d, largest colour difference %d%s\n",
      path.c_str(), t.pictures, t.same, t.sameAlpha, t.sameTimes, t.sameForced, t.peerOnly,
      t.mineOnly, t.worstChannel, hasPalette ? "" : " (no palette: colours differ by design)");
  // Without this, a file from which neither decoder got a picture would pass, since all the counts
  // below would be 0.
  EXPECT_GT(t.pictures, 0);
  EXPECT_EQ(t.peerOnly, 0);
  EXPECT_EQ(t.mineOnly, 0);
  EXPECT_EQ(t.sameAlpha, t.pictures);
  EXPECT_EQ(t.sameTimes, t.pictures);
  EXPECT_EQ(t.sameForced, t.pictures);
  // Without a palette libavcodec guesses greys from the contrast values; this
  // decoder uses its built-in default palette instead.
  if (hasPalette) EXPECT_EQ(t.same, t.pictures);
}

TEST(IdxsubPeer, ExamplesLookAsLibavcodecDrawsThem) {
  for (const char *name :
       {"vobsub/spumux.idx", "vobsub/spumux-nopalette.idx", "vobsub/spumux-contrast.idx",
        "vobsub/dvdsub-ffmpeg.idx", "mkv/dvdsub-ffmpeg.mks", "mkv/vobsub-spumux.mks"})
    CheckFile(std::string(SUBDEC_EXAMPLES_DIR) + "/" + name);
}

TEST(IdxsubPeer, SamplesLookAsLibavcodecDrawsThem) {
  const std::string dir = SUBDEC_SAMPLES_DIR;
  // One sample stands for the whole directory: if it is absent the test is skipped, while other
  // absent samples are only reported by CheckFile.
  FILE *probe = fopen((dir + "/vobsub/subtitlesrs_example.idx").c_str(), "rb");
  if (probe == nullptr) GTEST_SKIP() << "no samples in " << dir;
  fclose(probe);
  for (const char *name :
       {"vobsub/subtitlesrs_example.idx", "vobsub/subtitlesrs_tiny.idx",
        "vobsub/subtitlesrs_tiny-split.idx",
        "vobsub/subtitleedit_sample_VobSub_nonStandardLength.sub",
        "vobsub/subtitleedit_sample_VobSub_stuffingBytes.sub",
        "vobsub/subtitleedit_sample_VobSub_windowStuffingWithoutPaddingStream.sub",
        "mkv/derived_mkvmerge_vobsub_subtitlesrs_example_nocompression.mks",
        "mkv/subtitleedit_sample_MKV_VobSub_PGS.mkv",
        "mkv/subtitleedit_sample_MKV_ffmpeg_VobSub_no_duration.mkv"})
    CheckFile(dir + "/" + name);
}

TEST(IdxsubPeer, NamedFilesLookAsLibavcodecDrawsThem) {
  const char *list = getenv("SUBDEC_PEER_FILES");
  if (list == nullptr || *list == '\0') GTEST_SKIP() << "SUBDEC_PEER_FILES not set";
  std::string all = list;
  size_t at = 0;
  // Empty names are passed over, so "a::b" checks a and b. For the last name end is all.size(),
  // which puts at one past it and ends the loop.
  while (at <= all.size()) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) CheckFile(all.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace
