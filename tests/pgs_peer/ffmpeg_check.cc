// SPDX-License-Identifier: BSD-2-Clause
// Decodes every PGS track of the files named with both the epoch decoder and
// FFmpeg's libavcodec (a black-box peer) and compares each display set:
// picture count, positions, sizes, index bitmaps, palettes within 1 per
// channel, forced flags. Prints one line per file; exit 1 on any mismatch,
// 77 when no file could be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "subdec/pgs_epoch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// Runs two decoders over the same packets and turns the output of both into the same plain
// records, so that one comparison serves both. CheckFile reads the file once per PGS stream, feeds
// each packet to both decoders and collects two lists of Set, deep copies that outlive the
// decoders' own buffers. The lists are then merged by packet number, and Compare adds each pair's
// differences to a Counts, from which the stream's verdict and report line are made. ReadCrops
// supplies crop origins straight from the packet bytes, and main folds the per-file results into
// the exit code.
struct Pic {
  int x, y, w, h;
  bool forced;
  bool cropped = false;
  // Filled only for our pictures; the peer's keep 0.
  int cropX = 0, cropY = 0;  // where the crop starts in the object
  std::vector<uint8_t> pixels;
  // Four 8-bit channels packed per entry; both sides must use the same channel order, as
  // ChannelDiff compares byte by byte.
  std::vector<uint32_t> palette;  // 256 entries
};

struct Set {
  // Counted per stream over the packets given to both decoders, which makes it the key that pairs
  // the two lists.
  size_t packet = 0;  // the packet that finished it
  std::vector<Pic> pics;
};

// Totals for one stream. Some of them are only reported and do not make the stream differ; first
// keeps the earliest description stored and is not overwritten later.
struct Counts {
  int sets = 0, pictures = 0, croppedByUsOnly = 0, bitmapDiff = 0, geometryDiff = 0, countDiff = 0,
      paletteDiff = 0, usedPaletteOff = 0, forcedDiff = 0, maxChannel = 0;
  std::string first;
};

// Crop origins by object id from the presentation segments of a packet.
void ReadCrops(const uint8_t *p, int size,
               std::vector<std::pair<int, std::pair<int, int>>> *crops) {
  int at = 0;
  while (at + 3 <= size) {
    const int type = p[at], len = p[at + 1] << 8 | p[at + 2];
    const uint8_t *s = p + at + 3;
    // A segment that claims more bytes than the packet holds ends the walk, so the reads below
    // stay inside the packet.
    if (at + 3 + len > size) break;
    if (type == 0x16 && len >= 11) {
      // Each presentation segment replaces the list. A packet without one leaves it alone, so the
      // origins carry over to a later packet that finishes the set.
      crops->clear();
      int o = 11;
      // An object entry takes 8 bytes, or 16 when cropped. With two objects, the first cropped,
      // the entries start at 11 and 27. The length check stops a count that is larger than the
      // payload.
      for (int k = 0; k < s[10] && o + 8 <= len; ++k) {
        const int id = s[o] << 8 | s[o + 1];
        const bool crop = (s[o + 3] & 0x80) != 0;
        o += 8;
        if (crop && o + 8 <= len) {
          crops->push_back({id, {s[o] << 8 | s[o + 1], s[o + 2] << 8 | s[o + 3]}});
          o += 8;
        }
      }
    }
    at += 3 + len;
  }
}

// The peer shows a cropped object whole: compare ours with that part of it.
bool CroppedPartMatches(const Pic &a, const Pic &b) {
  // The bounds test keeps the loops below inside the peer's bitmap. An uncropped picture returns
  // false here and goes on to the ordinary comparison.
  if (!a.cropped || a.x != b.x || a.y != b.y || a.cropX + a.w > b.w || a.cropY + a.h > b.h)
    return false;
  for (int row = 0; row < a.h; ++row)
    for (int x = 0; x < a.w; ++x)
      if (a.pixels[size_t(row) * a.w + x] != b.pixels[size_t(a.cropY + row) * b.w + a.cropX + x])
        return false;
  return true;
}

// Returns the largest difference of any one channel, not a sum: 0xFF102030 against 0xFF112230
// differs by 0, 1, 2 and 0, which gives 2.
int ChannelDiff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) {
    int d = std::abs(int((a >> s) & 255) - int((b >> s) & 255));
    if (d > worst) worst = d;
  }
  return worst;
}

void Compare(const Set &ours, const Set &peer, size_t n, Counts *c) {
  char where[64];
  snprintf(where, sizeof where, "display set %zu", n);
  ++c->sets;
  if (ours.pics.size() != peer.pics.size()) {
    ++c->countDiff;
    if (c->first.empty())
      c->first = std::string(where) + ": " + std::to_string(ours.pics.size()) + " pictures, peer " +
                 std::to_string(peer.pics.size());
    // Pictures are matched by index, which means nothing once the counts differ.
    return;
  }
  for (size_t i = 0; i < ours.pics.size(); ++i) {
    const Pic &a = ours.pics[i], &b = peer.pics[i];
    ++c->pictures;
    if (CroppedPartMatches(a, b)) {
      ++c->croppedByUsOnly;
    } else if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h) {
      ++c->geometryDiff;
      if (c->first.empty()) {
        char t[160];
        snprintf(t, sizeof t, "%s picture %zu: %dx%d at %d,%d, peer %dx%d at %d,%d", where, i, a.w,
                 a.h, a.x, a.y, b.w, b.h, b.x, b.y);
        c->first = t;
      }
      continue;
    }
    // The sizes can still differ here after a cropped match; without this test such a picture
    // would be counted as a bitmap difference too.
    if (a.w == b.w && a.h == b.h && a.pixels != b.pixels) {
      ++c->bitmapDiff;
      if (c->first.empty()) c->first = std::string(where) + ": bitmap differs";
    }
    if (a.forced != b.forced) ++c->forcedDiff;
    bool off = false, usedOff = false;
    bool used[256] = {};
    // Marks the indices our bitmap really uses, since only a wrong colour on one of those fails
    // the stream.
    for (uint8_t v : a.pixels) used[v] = true;
    for (int k = 0; k < 256; ++k) {
      int d = ChannelDiff(a.palette[size_t(k)], b.palette[size_t(k)]);
      if (d > c->maxChannel) c->maxChannel = d;
      if (d > 1) {
        off = true;
        if (used[k]) usedOff = true;
      }
    }
    if (off) ++c->paletteDiff;
    if (usedOff) {
      ++c->usedPaletteOff;
      if (c->first.empty()) c->first = std::string(where) + ": palette differs";
    }
  }
}

// 0 ok, 1 mismatch, 2 unreadable / no PGS.
int CheckFile(const char *path) {
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) {
    printf("%s: cannot open\n", path);
    return 2;
  }
  avformat_find_stream_info(fmt, nullptr);
  int status = 2;
  for (unsigned si = 0; si < fmt->nb_streams; ++si) {
    AVStream *st = fmt->streams[si];
    if (st->codecpar->codec_id != AV_CODEC_ID_HDMV_PGS_SUBTITLE) continue;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_HDMV_PGS_SUBTITLE);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      printf("%s: cannot open the peer decoder\n", path);
      return 2;
    }
    PgsEpochDecoder *dec = nullptr;
    PgsEpochCreate(&dec);
    std::vector<Set> ours, peer;
    size_t packetNo = 0;
    std::vector<std::pair<int, std::pair<int, int>>> crops;
    AVPacket *pkt = av_packet_alloc();
    // Every PGS stream gets its own pass over the file, so reading has to return to the start;
    // otherwise a second stream would begin where the first pass ended.
    avio_seek(fmt->pb, 0, SEEK_SET);
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index != int(si) || pkt->size < 3) {
        av_packet_unref(pkt);
        continue;
      }
      ++packetNo;
      // Must come before the decode below, which may finish a set whose pictures need these
      // origins.
      ReadCrops(pkt->data, pkt->size, &crops);
      PgsDisplaySet ds;
      if (PgsEpochDecode(dec, pkt->data, uint32_t(pkt->size), pkt->pts, &ds) ==
          SUBDEC_RESULT_OUTPUT) {
        Set s;
        s.packet = packetNo;
        for (uint32_t i = 0; i < ds.picture_count; ++i) {
          const PgsEpochPicture &p = ds.pictures[i];
          Pic pic{int(p.x), int(p.y), int(p.width), int(p.height), p.forced != 0, false, 0, 0,
                  {},       {}};
          pic.cropped = p.cropped != 0;
          for (const auto &k : crops)
            if (k.first == int(p.object_id))
              pic.cropX = k.second.first, pic.cropY = k.second.second;
          pic.pixels.resize(size_t(p.width) * p.height);
          // The stride equals the width, so rows are packed without gaps, as Compare expects.
          PgsEpochCopyPicture(&p, pic.pixels.data(), p.width, uint32_t(pic.pixels.size()));
          pic.palette.assign(ds.palette, ds.palette + 256);
          s.pics.push_back(std::move(pic));
        }
        ours.push_back(std::move(s));
      }
      AVSubtitle sub;
      int got = 0;
      if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
        Set s;
        s.packet = packetNo;
        for (unsigned i = 0; i < sub.num_rects; ++i) {
          const AVSubtitleRect *r = sub.rects[i];
          Pic pic{r->x,  r->y, r->w, r->h, (r->flags & AV_SUBTITLE_FLAG_FORCED) != 0,
                  false, 0,    0,    {},   {}};
          // Copied row by row because linesize may exceed the width; the padding must not get into
          // the bitmap.
          for (int row = 0; row < r->h; ++row)
            pic.pixels.insert(pic.pixels.end(), r->data[0] + size_t(row) * r->linesize[0],
                              r->data[0] + size_t(row) * r->linesize[0] + r->w);
          // The peer may supply fewer than 256 colours; the rest stay 0 so that Compare can index
          // all 256.
          pic.palette.assign(256, 0);
          for (int k = 0; k < r->nb_colors && k < 256; ++k)
            pic.palette[size_t(k)] = reinterpret_cast<const uint32_t *>(r->data[1])[k];
          s.pics.push_back(std::move(pic));
        }
        peer.push_back(std::move(s));
        // Safe only after the copies above, as the rectangles and their data are released here.
        avsubtitle_free(&sub);
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // Sets are paired by the packet that finished them. The peer also ends a
    // "display set" at an end segment that follows no presentation segment;
    // such an empty set is counted apart, everything else unpaired is a
    // mismatch.
    Counts c;
    size_t a = 0, b = 0;
    int strayEmpty = 0, unpaired = 0;
    // Both lists ascend by packet number, so this is a merge. With ours at 3, 7 and the peer's at
    // 3, 5, 7, the sets at 3 and 7 are compared and 5 is the peer's alone.
    while (a < ours.size() || b < peer.size()) {
      if (a < ours.size() && b < peer.size() && ours[a].packet == peer[b].packet) {
        Compare(ours[a], peer[b], a, &c);
        ++a, ++b;
      } else if (b < peer.size() && (a == ours.size() || peer[b].packet < ours[a].packet)) {
        if (peer[b].pics.empty()) {
          ++strayEmpty;
        } else {
          ++unpaired;
          if (c.first.empty())
            c.first = "packet " + std::to_string(peer[b].packet) + ": only the peer ends a set";
        }
        ++b;
      } else {
        ++unpaired;
        if (c.first.empty())
          c.first = "packet " + std::to_string(ours[a].packet) + ": only subdec ends a set";
        ++a;
      }
    }
    // Cropped matches, stray empty sets and palette differences in unused entries are left out on
    // purpose: they are printed but do not fail the stream.
    const bool ok = unpaired == 0 && c.countDiff == 0 && c.geometryDiff == 0 && c.bitmapDiff == 0 &&
                    c.usedPaletteOff == 0 && c.forcedDiff == 0;
    printf(
        "%s stream %u: %s: display sets %zu (peer %zu, of them %d empty at a stray end segment), "
        "unpaired %d, pictures %d compared (%d cropped here, shown whole by the peer: the crop "
        "matches its part); differing: count %d, "
        "geometry %d, bitmap %d, forced %d, palette (used entries) %d, palette (any entry) %d; "
        "largest channel difference %d%s%s\n",
        path, si, ok ? "MATCH" : "DIFFER", ours.size(), peer.size(), strayEmpty, unpaired,
        c.pictures, c.croppedByUsOnly, c.countDiff, c.geometryDiff, c.bitmapDiff, c.forcedDiff,
        c.usedPaletteOff, c.paletteDiff, c.maxChannel,
        c.first.empty() ? "" : "; first: ", c.first.c_str());
    // A mismatch sticks: streams that match, differ and match give 0, 1, 1.
    if (status != 1) status = ok ? 0 : 1;
    PgsEpochDelete(dec);
    avcodec_free_context(&ctx);
  }
  if (status == 2) printf("%s: no PGS track\n", path);
  avformat_close_input(&fmt);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  av_log_set_level(AV_LOG_QUIET);
  int read = 0, bad = 0;
  for (int i = 1; i < argc; ++i) {
    int r = CheckFile(argv[i]);
    if (r != 2) ++read;
    if (r == 1) ++bad;
  }
  // Unreadable files count neither way as long as one file was read: results 2 and 0 exit with 0,
  // results 2 and 1 with 1.
  if (read == 0) return 77;
  return bad != 0 ? 1 : 0;
}
