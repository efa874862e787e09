// SPDX-License-Identifier: BSD-2-Clause
// Reads a converted track back and compares it with its source, caption by
// caption: count, times, position and size, and every pixel. Two readers:
// the library (through the program's decode path) and FFmpeg's libavcodec;
// each compares the output with the source as the same reader sees it. BDN
// XML is read by the small reader below (FFmpeg has none).
//
//   subdec_roundtrip SOURCE [--stream N] OUTPUT   prints one line per reader;
//   exit 1 when a structural check fails or .sup colours differ by more than 1.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bdn_reader.h"
#include "bdn_writer.h"
#include "caption.h"
#include "player/demux.h"
#include "tools/subdec/decoders.h"
#include "track_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

using conv::Caption;
using conv::CaptionTrack;
using conv::Region;

// ------------------------------------------------------------ FFmpeg reader

bool FfmpegCaptions(const std::string &file, int stream, CaptionTrack *out, std::string *error) {
  // Demuxes with the program's own code and leaves only the decoding to FFmpeg. The decoded events
  // then go through MakeCaptions, so both readers' captions follow the same timeline rules.
  player::Demuxed d = player::DemuxFile(file, true, nullptr);
  if (!d.error.empty()) {
    *error = d.error;
    return false;
  }
  const tool::Track *track = nullptr;
  // Takes the first bitmap track, or with a stream number the bitmap track of that number; a
  // negative number accepts any.
  for (const tool::Track &t : d.tracks)
    if (t.family != tool::Family::kAss && t.family != tool::Family::kUnknown &&
        (stream < 0 || t.number == stream)) {
      track = &t;
      break;
    }
  if (track == nullptr) {
    *error = "no bitmap stream";
    return false;
  }
  // An unknown name, a codec without a decoder and a failed allocation all end as a null context,
  // so the one check below covers the three.
  const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(track->codec.c_str());
  const AVCodec *codec = desc ? avcodec_find_decoder(desc->id) : nullptr;
  AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (ctx == nullptr) {
    *error = "no FFmpeg decoder for " + track->codec;
    return false;
  }
  // Packet times are handed over in milliseconds; the decoder needs this unit to turn them into
  // sub.pts.
  ctx->pkt_timebase = AVRational{1, 1000};
  // The subtitle track's own size comes first, with the video's size for tracks that state none.
  ctx->width = track->width > 0 ? track->width : track->video_width;
  ctx->height = track->height > 0 ? track->height : track->video_height;
  if (!track->extradata.empty()) {
    // FFmpeg wants zeroed padding behind the data. The buffer comes from its own allocator because
    // avcodec_free_context releases it with the context.
    ctx->extradata = static_cast<uint8_t *>(av_mallocz(track->extradata.size() + 64));
    memcpy(ctx->extradata, track->extradata.data(), track->extradata.size());
    ctx->extradata_size = static_cast<int>(track->extradata.size());
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    *error = "cannot open FFmpeg's " + track->codec + " decoder";
    return false;
  }
  std::vector<tool::Event> events;
  AVPacket *pkt = av_packet_alloc();
  for (const tool::Packet &p : track->packets) {
    // The one packet is reused, so the previous payload is released before av_new_packet allocates
    // the next.
    av_packet_unref(pkt);
    if (av_new_packet(pkt, static_cast<int>(p.data.size())) < 0) break;
    memcpy(pkt->data, p.data.data(), p.data.size());
    pkt->pts = pkt->dts = p.pts_ms == tool::kNoTime ? AV_NOPTS_VALUE : p.pts_ms;
    AVSubtitle sub;
    int got = 0;
    // Many packets only feed the decoder and give no subtitle yet; the subtitle is read and freed
    // only when one came out.
    if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) < 0 || !got) continue;
    tool::Event ev;
    // sub.pts is in microseconds; without it the packet's own time in milliseconds is the base.
    // The display times are milliseconds relative to that base.
    const int64_t base = sub.pts != AV_NOPTS_VALUE ? sub.pts / 1000 : p.pts_ms;
    ev.start_ms = base + sub.start_display_time;
    // An end that isn't after the start, or is as large as a placeholder, counts as unknown.
    // end_ms then keeps its initial value and the timeline rules settle the end.
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time < 0x7FFFFFFF)
      ev.end_ms = base + sub.end_display_time;
    for (unsigned r = 0; r < sub.num_rects; ++r) {
      const AVSubtitleRect *rect = sub.rects[r];
      // Empty rectangles are left out but the event is still added: one without pictures clears
      // the screen and ends the caption before it.
      if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0) continue;
      tool::Picture pic;
      pic.x = rect->x;
      pic.y = rect->y;
      pic.width = rect->w;
      pic.height = rect->h;
      pic.forced = (rect->flags & AV_SUBTITLE_FLAG_FORCED) != 0;
      // Starts fully transparent, which is what pixels with an index beyond the palette stay.
      pic.rgba.assign(static_cast<size_t>(rect->w) * rect->h * 4, 0);
      // For bitmap rectangles data[0] holds the indices, linesize[0] bytes a row, and data[1] the
      // palette as 32-bit ARGB words in native order.
      const uint32_t *pal = reinterpret_cast<const uint32_t *>(rect->data[1]);
      for (int y = 0; y < rect->h; ++y)
        for (int x = 0; x < rect->w; ++x) {
          const uint8_t i = rect->data[0][y * rect->linesize[0] + x];
          if (i >= rect->nb_colors) continue;
          const uint32_t argb = pal[i];
          uint8_t *px = &pic.rgba[(static_cast<size_t>(y) * rect->w + x) * 4];
          px[0] = static_cast<uint8_t>(argb >> 16);
          px[1] = static_cast<uint8_t>(argb >> 8);
          px[2] = static_cast<uint8_t>(argb);
          px[3] = static_cast<uint8_t>(argb >> 24);
        }
      ev.pictures.push_back(std::move(pic));
    }
    conv::CropEvent(&ev);
    // Read after decoding, since a decoder may take the size from the stream and change it in the
    // context.
    ev.display_width = ctx->width;
    ev.display_height = ctx->height;
    events.push_back(std::move(ev));
    avsubtitle_free(&sub);
  }
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  std::vector<std::string> notes;
  *out = conv::MakeCaptions(*track, events, conv::CaptionOptions{}, &notes);
  return true;
}

// ------------------------------------------------------------ BDN reader

bool BdnCaptions(const std::string &xml_path, CaptionTrack *out, std::string *error) {
  conv::BdnInput bdn;
  if (!conv::ReadBdnXml(xml_path, &bdn, error)) return false;
  for (const conv::BdnEvent &e : bdn.events) {
    Caption c;
    if (!conv::LoadBdnEvent(e, &c, error)) return false;
    out->captions.push_back(std::move(c));
  }
  return true;
}

// ------------------------------------------------------------ comparison

struct Verdict {
  // The outcome of one comparison and the line printed for it; report adds the reader's name and
  // the word FAIL.
  bool ok = true;
  std::string text;
};

// Tolerances: @p time_ms for start and end, @p colour per channel of a
// visible pixel (-1: measure only), @p short_lines lines that may be missing
// at the bottom; with @p may_shrink the output's visible box may lie inside
// the source's (four-colour reduction can turn faint edge pixels clear).
Verdict Compare(const CaptionTrack &a, const CaptionTrack &b, int64_t time_ms, int colour,
                int short_lines, bool may_shrink) {
  Verdict v;
  char line[512];
  // Captions are paired by position in the list, so with different counts the pairs would mean
  // nothing and the comparison ends here.
  if (a.captions.size() != b.captions.size()) {
    snprintf(line, sizeof line, "events %zu vs %zu: DIFFER", a.captions.size(), b.captions.size());
    v.ok = false;
    v.text = line;
    return v;
  }
  int64_t worst_time = 0;
  int placed = 0, inside = 0, identical = 0, forced_same = 0, worst_channel = 0;
  double error_sum = 0;
  uint64_t pixels = 0;
  for (size_t i = 0; i < a.captions.size(); ++i) {
    // Each caption is drawn into one picture first, so a different division into regions, such as
    // merged PGS objects, doesn't count as a difference.
    const Region ra = conv::Flatten(a.captions[i]), rb = conv::Flatten(b.captions[i]);
    const int64_t ds = a.captions[i].start_ms - b.captions[i].start_ms,
                  de = a.captions[i].end_ms - b.captions[i].end_ms;
    worst_time = std::max({worst_time, ds < 0 ? -ds : ds, de < 0 ? -de : de});
    forced_same += a.captions[i].forced == b.captions[i].forced;
    // The output may be up to short_lines lower in height but never taller; every call in main
    // passes 0, which asks for equal heights.
    const int dh = ra.height - rb.height;
    const bool same =
        ra.x == rb.x && ra.y == rb.y && ra.width == rb.width && dh >= 0 && dh <= short_lines;
    const bool within = rb.x >= ra.x && rb.y >= ra.y && rb.x + rb.width <= ra.x + ra.width &&
                        rb.y + rb.height <= ra.y + ra.height;
    // With ROUNDTRIP_DEBUG set in the environment, both boxes of each misplaced caption go to
    // stderr.
    if (!same && getenv("ROUNDTRIP_DEBUG"))
      fprintf(stderr, "caption %zu: %d,%d %dx%d vs %d,%d %dx%d\n", i, ra.x, ra.y, ra.width,
              ra.height, rb.x, rb.y, rb.width, rb.height);
    placed += same;
    inside += same || within;
    // A box that sticks out of the source's is not compared pixel by pixel. It adds nothing to the
    // colour figures, and its position already fails the verdict.
    if (!same && !within) continue;
    // Over the source's box; what the output does not cover is transparent.
    int worst = 0;
    static const uint8_t kClear[4] = {0, 0, 0, 0};
    for (int y = 0; y < ra.height; ++y)
      for (int x = 0; x < ra.width; ++x) {
        const uint8_t *p = &ra.rgba[(static_cast<size_t>(y) * ra.width + x) * 4];
        // From the source's box to the screen and on into the output's box. With the source at x =
        // 100 and the output at 102, source column 1 gives -1 and reads as clear, column 2 gives
        // 0.
        const int bx = x + ra.x - rb.x, by = y + ra.y - rb.y;
        const uint8_t *q = bx >= 0 && by >= 0 && bx < rb.width && by < rb.height
                               ? &rb.rgba[(static_cast<size_t>(by) * rb.width + bx) * 4]
                               : kClear;
        // Alpha always counts. The RGB of a pixel that is clear on both sides is ignored, since
        // readers may store different values there.
        int d = std::abs(p[3] - q[3]);
        // Colour matters where something shows.
        if (p[3] != 0 || q[3] != 0)
          for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
        // Colour as shown over black, rounded to the nearest: 200 at alpha 128 gives 100. This way
        // the mean weighs a faint pixel's colour less, while the worst channel uses the plain
        // values.
        auto pm = [](int c, int al) { return (c * al + 127) / 255; };
        for (int c = 0; c < 3; ++c) error_sum += std::abs(pm(p[c], p[3]) - pm(q[c], q[3]));
        error_sum += std::abs(p[3] - q[3]);
        // Counts channel values, not pixels, so the mean error is per channel.
        pixels += 4;
        worst = std::max(worst, d);
      }
    worst_channel = std::max(worst_channel, worst);
    if (worst == 0) ++identical;
  }
  const size_t n = a.captions.size();
  // With two empty tracks everything here is 0 and the verdict stays good; the test on pixels
  // avoids dividing by zero.
  snprintf(line, sizeof line,
           "events %zu, times within %lld ms, positions %d/%zu (inside %d), forced %d/%zu, "
           "identical pictures %d/%zu, worst channel %d, mean error %.3f",
           n, static_cast<long long>(worst_time), placed, n, inside, forced_same, n, identical, n,
           worst_channel, pixels ? error_sum / static_cast<double>(pixels) : 0.0);
  v.text = line;
  // Every caption must pass, not just most: one wrong flag or misplaced box fails the track. Where
  // shrinking is allowed, a box inside the source's is enough.
  if (worst_time > time_ms || forced_same != static_cast<int>(n) ||
      (may_shrink ? inside : placed) != static_cast<int>(n))
    v.ok = false;
  if (colour >= 0 && worst_channel > colour) v.ok = false;
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  av_log_set_level(AV_LOG_QUIET);
  std::string source, output;
  int stream = -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--stream") == 0 && i + 1 < argc)
      stream = atoi(argv[++i]);
    else if (source.empty())
      source = argv[i];
    else
      output = argv[i];
  }
  if (source.empty() || output.empty()) {
    fprintf(stderr, "usage: subdec_roundtrip SOURCE [--stream N] OUTPUT\n");
    return 2;
  }
  const std::string ext = output.substr(output.rfind('.'));
  std::string error;
  conv::ReadOptions in;
  in.file = source;
  in.stream = stream;
  in.quiet = true;
  CaptionTrack lib_src;
  int number = 0;
  if (!conv::ReadCaptions(in, &lib_src, &number, nullptr, &error)) {
    fprintf(stderr, "source: %s\n", error.c_str());
    return 1;
  }
  const int source_number = number;
  bool ok = true;
  auto report = [&](const char *reader, const Verdict &v) {
    printf("%-7s %s%s\n", reader, v.text.c_str(), v.ok ? "" : "  FAIL");
    ok = ok && v.ok;
  };
  if (ext == ".xml") {
    CaptionTrack bdn;
    if (!BdnCaptions(output, &bdn, &error)) {
      fprintf(stderr, "output: %s\n", error.c_str());
      return 1;
    }
    // One frame either way.
    const conv::FrameRate rate = conv::RateFor(lib_src.height);
    const int64_t frame = (1000LL * rate.den + rate.num - 1) / rate.num;
    // A BDN made from a .sup made from a BDN went through a YCbCr palette:
    // one step per channel either way.
    const bool via_sup = source.size() > 4 && source.compare(source.size() - 4, 4, ".xml") == 0;
    report("bdn", Compare(lib_src, bdn, frame, via_sup ? 1 : 0, 0, false));
    return ok ? 0 : 1;
  }
  const bool sup = ext == ".sup";
  // .sup: pts in 90 kHz (under 1 ms); .idx: millisecond stamps, and the end
  // as a stop date in 1024/90000 s ticks.
  const int64_t time_tol = sup ? 1 : 12;
  conv::ReadOptions back = in;
  back.file = output;
  back.stream = 0;
  CaptionTrack lib_out;
  if (!conv::ReadCaptions(back, &lib_out, &number, nullptr, &error)) {
    fprintf(stderr, "output (library): %s\n", error.c_str());
    return 1;
  }
  report("library", Compare(lib_src, lib_out, time_tol, sup ? 1 : -1, 0, !sup));
  // FFmpeg's view of the output is held against the captions that were
  // written, unless a PGS source was read with another colour matrix than
  // FFmpeg's (--legacy: BT.601 at every size); its palette bytes are kept in
  // the .sup, so then against FFmpeg's view of the source.
  CaptionTrack ff_out, ff_src;
  if (!FfmpegCaptions(output, -1, &ff_out, &error)) {
    fprintf(stderr, "ffmpeg: %s\n", error.c_str());
    return 1;
  }
  const conv::Matrix ffmpeg_matrix =
      lib_src.height > 576 ? conv::Matrix::kBt709 : conv::Matrix::kBt601;
  const bool pgs_bytes =
      sup && lib_src.family == tool::Family::kPgs && lib_src.source_matrix != ffmpeg_matrix;
  if (pgs_bytes && !FfmpegCaptions(source, source_number, &ff_src, &error)) {
    fprintf(stderr, "ffmpeg: %s\n", error.c_str());
    return 1;
  }
  report(pgs_bytes ? "ffmpeg=" : "ffmpeg",
         Compare(pgs_bytes ? ff_src : lib_src, ff_out, time_tol, sup ? 1 : -1, 0, !sup));
  return ok ? 0 : 1;
}
