// Side-by-side run of subdec and libavcodec on the same packets.
//
// Reads one subtitle stream of a file with libavformat, keeps every packet in
// memory, then decodes the whole stream with subdec and with libavcodec's
// decoder in alternating passes (fresh decoder state per pass, set-up not
// timed). Prints per-packet medians for both, the ratio, and whether the two
// produced the same pictures where their outputs can be compared.
//
// Usage: peer_compare FILE [--stream N] [--passes N] [--json]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/demux.h"
#include "player/dvb_payload.h"
#include "player/idx_header.h"
#include "player/packet_scan.h"
#include "subdec/default_host.h"
#ifdef SUBDEC_HAVE_DVB
#include "subdec/dvb.h"
#endif
#ifdef SUBDEC_HAVE_IDXSUB
#include "subdec/idxsub.h"
#endif
#ifdef SUBDEC_HAVE_PGS
#include "subdec/pgs.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Packet {
  std::vector<uint8_t> peer;  // as the demuxer gave it, plus libavcodec's padding
  size_t peerSize = 0;
  std::vector<uint8_t> subdec;  // as a player hands it to subdec
  int64_t pts = 0;
};

// A picture as palette indices with its place on the display. DVB keeps one
// entry per region on the libavcodec side; subdec composes one bitmap.
struct Pic {
  int x = 0, y = 0, w = 0, h = 0;
  int colours = 0;  // palette size, used to compare merged DVB indices
  std::vector<uint8_t> px;
};
struct Frame {
  std::vector<Pic> rects;
};

enum class Family { kPgs, kDvb, kDvd };

struct Stream {
  Family family;
  AVCodecID codec;
  AVCodecParameters *par = nullptr;
  AVRational timeBase{1, 90000};
  std::vector<Packet> packets;
  uint32_t dvdColours[16] = {};
};

// ---------------------------------------------------------------- input

// The packets come from the command's own demuxer and are cut as the command
// cuts them (player::DemuxFile, player::DvbPayload, player::IdxDecoderColours),
// so the figures are for exactly what `subdec decode` feeds the library.
bool ReadStream(const char *path, int want, Stream &s, std::string &err) {
  player::Demuxed d = player::DemuxFile(path, true, nullptr);
  if (!d.error.empty()) {
    err = d.error;
    return false;
  }
  const player::Track *track = nullptr;
  for (const player::Track &t : d.tracks) {
    bool known = t.family == player::Family::kPgs || t.family == player::Family::kDvb ||
                 t.family == player::Family::kIdxsub;
    if (known && (want < 0 || t.number == want)) {
      track = &t;
      break;
    }
  }
  const AVCodecDescriptor *desc =
      track != nullptr ? avcodec_descriptor_get_by_name(track->codec.c_str()) : nullptr;
  if (desc == nullptr) {
    err = "no PGS, DVB or DVD subtitle stream";
    return false;
  }
  s.codec = desc->id;
  s.family = track->family == player::Family::kPgs   ? Family::kPgs
             : track->family == player::Family::kDvb ? Family::kDvb
                                                     : Family::kDvd;
  s.par = avcodec_parameters_alloc();
  s.par->codec_type = AVMEDIA_TYPE_SUBTITLE;
  s.par->codec_id = s.codec;
  s.par->width = track->width;
  s.par->height = track->height;
  player::Bytes extra = track->extradata;
  if (s.family == Family::kDvb && track->composition_page >= 0) {
    // One service of a shared PID: tell libavcodec the same pages.
    extra = {uint8_t(track->composition_page >> 8), uint8_t(track->composition_page),
             uint8_t(track->ancillary_page >> 8), uint8_t(track->ancillary_page)};
  }
  if (!extra.empty()) {
    s.par->extradata =
        static_cast<uint8_t *>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(s.par->extradata, extra.data(), extra.size());
    s.par->extradata_size = int(extra.size());
  }
  s.timeBase = AVRational{1, 1000};
  if (s.family == Family::kDvd)
    player::IdxDecoderColours(
        player::ParseIdxHeader(std::string(track->extradata.begin(), track->extradata.end())),
        s.dvdColours);
  for (const player::Packet &pkt : track->packets) {
    if (pkt.data.empty()) continue;
    Packet p;
    p.peerSize = pkt.data.size();
    p.peer = pkt.data;
    p.peer.resize(p.peerSize + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    p.subdec = s.family == Family::kDvb
                   ? player::DvbPayload(pkt.data, track->composition_page, track->ancillary_page)
                   : pkt.data;
    p.pts = pkt.pts_ms == player::kNoTime ? 0 : pkt.pts_ms;
    s.packets.push_back(std::move(p));
  }
  if (s.packets.empty()) {
    err = "the stream has no packets";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- peer

struct Peer {
  AVCodecContext *ctx = nullptr;
  AVPacket *pkt = nullptr;

  bool Open(const Stream &s) {
    const AVCodec *dec = avcodec_find_decoder(s.codec);
    if (dec == nullptr) return false;
    ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, s.par);
    ctx->pkt_timebase = s.timeBase;
    pkt = av_packet_alloc();
    return avcodec_open2(ctx, dec, nullptr) == 0;
  }
  void Close() {
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  // Returns true when a subtitle with at least one bitmap came out.
  bool Decode(const Packet &p, Frame *keep) {
    pkt->data = const_cast<uint8_t *>(p.peer.data());
    pkt->size = int(p.peerSize);
    pkt->pts = p.pts;
    AVSubtitle sub;
    int got = 0;
    bool pic = false;
    if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
      for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect *r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0) continue;
        pic = true;
        if (keep == nullptr) continue;
        Pic out;
        out.x = r->x;
        out.y = r->y;
        out.w = r->w;
        out.h = r->h;
        out.colours = r->nb_colors;
        for (int y = 0; y < r->h; ++y)
          out.px.insert(out.px.end(), r->data[0] + size_t(y) * size_t(r->linesize[0]),
                        r->data[0] + size_t(y) * size_t(r->linesize[0]) + size_t(r->w));
        keep->rects.push_back(std::move(out));
      }
      avsubtitle_free(&sub);
    }
    return pic;
  }
};

// ---------------------------------------------------------------- subdec

struct Subdec {
  Family family;
  const Stream *stream = nullptr;
#ifdef SUBDEC_HAVE_PGS
  PGSDecode_Handle *pgs = nullptr;
  PgsSubData pgsOut{};
#endif

  bool Open(const Stream &s) {
    family = s.family;
    stream = &s;
#ifdef SUBDEC_HAVE_PGS
    if (family == Family::kPgs) {
      pgsOut = PgsSubData{};
      return PgsSubDecCreate(&pgs) == 0;
    }
#endif
#ifndef SUBDEC_HAVE_DVB
    if (family == Family::kDvb) return false;
#endif
#ifndef SUBDEC_HAVE_IDXSUB
    if (family == Family::kDvd) return false;
#endif
    return family != Family::kPgs;
  }
  void Close() {
#ifdef SUBDEC_HAVE_PGS
    if (pgs != nullptr) PgsSubDecDelete(pgs);
    pgs = nullptr;
#endif
  }

  bool Decode(const Packet &p, Frame *keep) {
    switch (family) {
      case Family::kPgs:
        return DecodePgs(p, keep);
      case Family::kDvb:
        return DecodeDvb(p, keep);
      case Family::kDvd:
        return DecodeDvd(p, keep);
    }
    return false;
  }

  bool DecodePgs(const Packet &p, Frame *keep) {
#ifdef SUBDEC_HAVE_PGS
    int32_t r = PgsSubDecode(pgs, p.subdec.data(), uint32_t(p.subdec.size()), p.pts, &pgsOut);
    bool pic = false;
    if (r == 2) {
      pic = pgsOut.data.pixels != nullptr && pgsOut.data.size > 0;
      if (pic && keep != nullptr) {
        Pic out;
        out.x = int(pgsOut.format.x);
        out.y = int(pgsOut.format.y);
        out.w = int(pgsOut.format.width);
        out.h = int(pgsOut.format.height);
        out.colours = 256;
        out.px.assign(pgsOut.data.pixels, pgsOut.data.pixels + pgsOut.data.size);
        keep->rects.push_back(std::move(out));
      }
      free(pgsOut.data.pixels);
      free(pgsOut.format.palette);
      pgsOut.data.pixels = nullptr;
      pgsOut.format.palette = nullptr;
    }
    return pic;
#else
    (void)p;
    (void)keep;
    return false;
#endif
  }

  bool DecodeDvb(const Packet &p, Frame *keep) {
#ifdef SUBDEC_HAVE_DVB
    DvbsubtOutput out;
    memset(&out, 0, sizeof out);
    int32_t r = DvbsubtDecode(p.subdec.data(), uint32_t(p.subdec.size()), &out);
    bool pic = r == 0 && out.pu8Data != nullptr && out.u32Width > 0 && out.u32Height > 0;
    if (pic && keep != nullptr) {
      Pic o;
      o.x = int(out.u32X);
      o.y = int(out.u32Y);
      o.w = int(out.u32Width);
      o.h = int(out.u32Height);
      o.colours = 256;
      o.px.assign(out.pu8Data, out.pu8Data + size_t(o.w) * size_t(o.h));
      keep->rects.push_back(std::move(o));
    }
    free(out.pu8Data);
    return pic;
#else
    (void)p;
    (void)keep;
    return false;
#endif
  }

  bool DecodeDvd(const Packet &p, Frame *keep) {
#ifdef SUBDEC_HAVE_IDXSUB
    IdxPacket in;
    memset(&in, 0, sizeof in);
    in.u32Len = uint32_t(p.subdec.size());
    in.pu8Addr = p.subdec.data();
    in.u64Pts = uint64_t(p.pts);
    in.u32Duration = 0xFFFFFFFFu;
    IdxSubInfo out;
    memset(&out, 0, sizeof out);
    bool pic = IdxsubDecode(&in, &out, stream->dvdColours) == 0 && out.pu8PicData != nullptr;
    if (pic && keep != nullptr) {
      Pic o;
      DvdArea(p.subdec, o.x, o.y);
      o.w = out.s32Width;
      o.h = out.s32Height;
      o.colours = 4;
      o.px.assign(out.pu8PicData, out.pu8PicData + out.u32PicSize);
      keep->rects.push_back(std::move(o));
    }
    free(out.pu8PicData);
    return pic;
#else
    (void)p;
    (void)keep;
    return false;
#endif
  }

  // subdec reports no position for DVD pictures; the comparison takes it
  // from the unit's set-display-area command, as the command does.
  static void DvdArea(const std::vector<uint8_t> &spu, int &x, int &y) {
    player::SpuControl c = player::ScanSpuControl(spu);
    x = c.has_area ? c.left : 0;
    y = c.has_area ? c.top : 0;
  }
};

// ---------------------------------------------------------------- timing

struct Timing {
  std::vector<std::vector<double>> perPacket;  // [packet][pass] in ns
  size_t pictures = 0;
};

template <typename Dec>
bool TimePass(Dec &dec, const Stream &s, Timing &t) {
  if (!dec.Open(s)) return false;
  size_t pics = 0;
  for (size_t i = 0; i < s.packets.size(); ++i) {
    auto t0 = Clock::now();
    bool pic = dec.Decode(s.packets[i], nullptr);
    auto t1 = Clock::now();
    pics += pic ? 1 : 0;
    t.perPacket[i].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  t.pictures = pics;
  dec.Close();
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
  double medianNs = 0;  // median over packets of each packet's median over passes
  double meanNs = 0;    // mean over packets of the same: total work per packet
};

Summary Summarise(const Timing &t) {
  std::vector<double> med;
  for (const auto &v : t.perPacket) med.push_back(Median(v));
  Summary s;
  s.medianNs = Median(med);
  for (double m : med) s.meanNs += m;
  s.meanNs /= double(med.empty() ? 1 : med.size());
  return s;
}

// ---------------------------------------------------------------- compare

struct Comparison {
  size_t subdecPictures = 0, peerPictures = 0;
  size_t compared = 0, equal = 0;  // pictures (PGS, DVD) or regions (DVB)
  size_t differentPixels = 0;
  size_t dvdLastLinePixels = 0;
  std::vector<std::string> notes;
};

// Compares a peer rect with the subdec bitmap where they overlap on the
// display. DVB indices are compared modulo the region's palette size, since
// subdec shifts the indices of regions whose CLUTs it merges.
bool SameRect(const Pic &peer, const Pic &mine, bool modulo, size_t &diff, size_t &outside,
              std::string *first) {
  size_t bad = 0, out = 0;
  unsigned mask =
      modulo && peer.colours > 0 && peer.colours <= 256 ? unsigned(peer.colours - 1) : 0xFFu;
  for (int y = 0; y < peer.h; ++y) {
    for (int x = 0; x < peer.w; ++x) {
      int mx = peer.x + x - mine.x, my = peer.y + y - mine.y;
      uint8_t pv = peer.px[size_t(y) * size_t(peer.w) + size_t(x)];
      if (mx < 0 || my < 0 || mx >= mine.w || my >= mine.h) {
        if (pv != 0) ++out;  // only transparent pixels may fall outside
        continue;
      }
      uint8_t mv = mine.px[size_t(my) * size_t(mine.w) + size_t(mx)];
      if ((mv & mask) != pv && bad++ == 0 && first != nullptr) {
        char b[160];
        snprintf(b, sizeof b, "first difference at display (%d,%d): peer %u, subdec %u", peer.x + x,
                 peer.y + y, pv, mv);
        *first = b;
      }
    }
  }
  diff += bad;
  outside += out;
  return bad == 0 && out == 0;
}

Comparison Compare(const Stream &s) {
  Comparison c;
  Subdec mine;
  Peer peer;
  std::vector<Frame> a, b;
  if (mine.Open(s)) {
    for (const Packet &p : s.packets) {
      Frame f;
      if (mine.Decode(p, &f)) a.push_back(std::move(f));
    }
    mine.Close();
  }
  if (peer.Open(s)) {
    for (const Packet &p : s.packets) {
      Frame f;
      if (peer.Decode(p, &f)) b.push_back(std::move(f));
    }
    peer.Close();
  }
  c.subdecPictures = a.size();
  c.peerPictures = b.size();
  if (a.size() != b.size()) c.notes.push_back("different picture counts");
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const Pic &m = a[i].rects[0];
    if (s.family == Family::kDvb) {
      for (const Pic &r : b[i].rects) {
        size_t outside = 0;
        ++c.compared;
        std::string first;
        if (SameRect(r, m, true, c.differentPixels, outside, &first))
          ++c.equal;
        else if (c.notes.size() < 8)
          c.notes.push_back("picture " + std::to_string(i) + " region at " + std::to_string(r.x) +
                            "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                            std::to_string(r.h) + ": " + first);
        if (outside != 0 && c.notes.size() < 8)
          c.notes.push_back("picture " + std::to_string(i) + ": " + std::to_string(outside) +
                            " visible peer pixels outside subdec's bitmap");
      }
      continue;
    }
    if (b[i].rects.size() != 1) {
      if (c.notes.size() < 8)
        c.notes.push_back("picture " + std::to_string(i) + ": peer has " +
                          std::to_string(b[i].rects.size()) + " rects, not compared");
      continue;
    }
    const Pic &r = b[i].rects[0];
    ++c.compared;
    size_t outside = 0, before = c.differentPixels;
    std::string first;
    bool same = SameRect(r, m, false, c.differentPixels, outside, &first);
    if (s.family == Family::kPgs && (r.w != m.w || r.h != m.h)) same = false;
    // subdec's DVD picture is one line shorter than the display area
    // (height = bottom - top), and libavcodec crops to the visible part:
    // there only the overlap counts, the lost last line is reported.
    if (s.family == Family::kDvd) {
      same = c.differentPixels == before;
      if (outside != 0) {
        c.dvdLastLinePixels += outside;
        if (c.notes.size() < 8)
          c.notes.push_back("picture " + std::to_string(i) + ": " + std::to_string(outside) +
                            " visible peer pixels below subdec's height (bottom - top)");
      }
    }
    if (same) ++c.equal;
    if (!same && c.notes.size() < 8)
      c.notes.push_back("picture " + std::to_string(i) + ": peer " + std::to_string(r.w) + "x" +
                        std::to_string(r.h) + "@" + std::to_string(r.x) + "," +
                        std::to_string(r.y) + " subdec " + std::to_string(m.w) + "x" +
                        std::to_string(m.h) + "@" + std::to_string(m.x) + "," +
                        std::to_string(m.y) + " differ" + (first.empty() ? "" : ": " + first));
  }
  return c;
}

const char *FamilyName(Family f) {
  return f == Family::kPgs ? "pgs" : f == Family::kDvb ? "dvb" : "dvd";
}

std::string JsonEscape(const std::string &s) {
  std::string o;
  for (char ch : s) {
    if (ch == '"' || ch == '\\') o += '\\';
    if (static_cast<unsigned char>(ch) < 0x20) continue;
    o += ch;
  }
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  const char *path = nullptr;
  int passes = 7, want = -1;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--passes" && i + 1 < argc) {
      passes = std::max(1, atoi(argv[++i]));
    } else if (a == "--stream" && i + 1 < argc) {
      want = atoi(argv[++i]);
    } else if (path == nullptr && a[0] != '-') {
      path = argv[i];
    } else {
      fprintf(stderr, "usage: %s FILE [--stream N] [--passes N] [--json]\n", argv[0]);
      return 2;
    }
  }
  if (path == nullptr) {
    fprintf(stderr, "usage: %s FILE [--stream N] [--passes N] [--json]\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_QUIET);
  SubdecHostSetLogLevel(0);

  Stream s;
  std::string err;
  if (!ReadStream(path, want, s, err)) {
    fprintf(stderr, "%s: %s\n", path, err.c_str());
    return 1;
  }
  Timing mine, theirs;
  mine.perPacket.resize(s.packets.size());
  theirs.perPacket.resize(s.packets.size());
  Subdec subdec;
  Peer peer;
  for (int pass = 0; pass < passes; ++pass) {
    if (!TimePass(subdec, s, mine)) {
      fprintf(stderr, "%s: subdec cannot decode %s here\n", path, FamilyName(s.family));
      return 1;
    }
    if (!TimePass(peer, s, theirs)) {
      fprintf(stderr, "%s: libavcodec has no decoder for this stream\n", path);
      return 1;
    }
  }
  Summary a = Summarise(mine), b = Summarise(theirs);
  Comparison c = Compare(s);
  bool countsMatch = c.subdecPictures == c.peerPictures;
  double ratioMean = b.meanNs > 0 ? a.meanNs / b.meanNs : 0;
  double ratioMedian = b.medianNs > 0 ? a.medianNs / b.medianNs : 0;

  const char *base = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  if (json) {
    printf(
        "{\"file\": \"%s\", \"family\": \"%s\", \"peer\": \"%s\", \"packets\": %zu, "
        "\"passes\": %d,\n",
        JsonEscape(base).c_str(), FamilyName(s.family), avcodec_get_name(s.codec), s.packets.size(),
        passes);
    printf(" \"subdec\": {\"median_ns\": %.0f, \"mean_ns\": %.0f, \"pictures\": %zu},\n",
           a.medianNs, a.meanNs, mine.pictures);
    printf(" \"libavcodec\": {\"median_ns\": %.0f, \"mean_ns\": %.0f, \"pictures\": %zu},\n",
           b.medianNs, b.meanNs, theirs.pictures);
    printf(" \"ratio_mean\": %.3f, \"ratio_median\": %.3f,\n", ratioMean, ratioMedian);
    printf(
        " \"compare\": {\"same_count\": %s, \"compared\": %zu, \"equal\": %zu, "
        "\"different_pixels\": %zu, \"notes\": [",
        countsMatch ? "true" : "false", c.compared, c.equal, c.differentPixels);
    for (size_t i = 0; i < c.notes.size(); ++i)
      printf("%s\"%s\"", i ? ", " : "", JsonEscape(c.notes[i]).c_str());
    printf("]}}\n");
  } else {
    printf("%s: %s, %zu packets, %d passes each\n", base, FamilyName(s.family), s.packets.size(),
           passes);
    printf("  %-10s %12s %12s %9s\n", "", "median ns", "mean ns", "pictures");
    printf("  %-10s %12.0f %12.0f %9zu\n", "subdec", a.medianNs, a.meanNs, mine.pictures);
    printf("  %-10s %12.0f %12.0f %9zu\n", "libavcodec", b.medianNs, b.meanNs, theirs.pictures);
    printf("  ratio subdec/libavcodec: mean %.3f, median %.3f\n", ratioMean, ratioMedian);
    printf("  pictures: %s (%zu vs %zu); %s compared %zu, equal %zu, different pixels %zu\n",
           countsMatch ? "same count" : "DIFFERENT COUNT", c.subdecPictures, c.peerPictures,
           s.family == Family::kDvb ? "regions" : "pictures", c.compared, c.equal,
           c.differentPixels);
    for (const std::string &n : c.notes) printf("  note: %s\n", n.c_str());
  }
  avcodec_parameters_free(&s.par);
  return 0;
}
