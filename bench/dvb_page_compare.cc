// SPDX-License-Identifier: BSD-2-Clause
// DVB side by side: the page handle (DvbsubtPageDecode) against libavcodec's
// DVB subtitle decoder on the same payloads, one service at a time.
//
// Pixels: for every payload where either side shows a page, the regions are
// paired in order and compared (position, size, every index byte, palette
// entries within 1 per channel where the entry is not fully transparent).
// libavcodec is asked not to compute CLUTs of its own (compute_clut=0).
//
// Speed: interleaved rounds, each pass of one side in a child process of its
// own (fork) so neither heap disturbs the other, pinned to one CPU; the
// median per payload of the rounds, with the spread. Sides: libavcodec, the
// page handle, and the first generation (DvbsubtDecode) for reference.
//
// Usage: dvb_page_compare [--rounds N] [--cpu N] [--quiet] FILE...
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/driver_dvb.h"
#include "player/dvb_payload.h"
#include "subdec/default_host.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Payload {
  std::vector<uint8_t> peer;          // as the demuxer gave it, with libavcodec's padding
  size_t size = 0;                    // bytes of it that are the packet
  std::vector<uint8_t> gen1;          // with the 0xFF end marker the first generation needs
  int64_t pts = DVBSUBT_PAGE_NO_PTS;  // 90 kHz
};

struct Service {
  std::string name;
  int composition = -1, ancillary = -1;
  std::vector<uint8_t> extradata;  // this service alone, for libavcodec
  std::vector<Payload> payloads;
  bool hd = false;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> px;    // w * h indices
  std::vector<uint8_t> rgba;  // 256 * 4
};

int64_t To90k(int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE) return DVBSUBT_PAGE_NO_PTS;
  return av_rescale_q(ts, tb, AVRational{1, 90000});
}

// Segments from the first sync byte on: offset of the data field.
size_t FieldStart(const std::vector<uint8_t> &d, size_t size) {
  return player::DvbDataFieldStart(d.data(), size);
}

// The page of the first page composition, else 1 (as player::DvbTrackPage).
int FirstPage(const Service &s) {
  for (const Payload &p : s.payloads) {
    const int page = player::DvbFirstCompositionPage(p.peer.data(), p.size);
    if (page >= 0) return page;
  }
  return 1;
}

void KeepService(Payload *p, int composition, int ancillary) {
  std::vector<uint8_t> kept(p->peer.begin(), p->peer.begin() + FieldStart(p->peer, p->size));
  size_t at = kept.size();
  while (at + 6 <= p->size && p->peer[at] == 0x0F) {
    const size_t len = 6 + (p->peer[at + 4] << 8 | p->peer[at + 5]);
    if (at + len > p->size) break;
    const int page = p->peer[at + 2] << 8 | p->peer[at + 3];
    if (page == composition || page == ancillary)
      kept.insert(kept.end(), p->peer.begin() + at, p->peer.begin() + at + len);
    at += len;
  }
  p->size = kept.size();
  kept.resize(p->size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  p->peer = kept;
}

std::vector<Service> Demux(const std::string &path) {
  std::vector<Service> out;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return out;
  }
  std::vector<std::vector<size_t>> of(fmt->nb_streams);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters *par = fmt->streams[i]->codecpar;
    if (par->codec_id != AV_CODEC_ID_DVB_SUBTITLE) continue;
    std::vector<uint8_t> extra(par->extradata, par->extradata + par->extradata_size);
    const size_t step = extra.size() % 5 == 0 ? 5 : 4;
    for (size_t at = 0; at + 4 <= extra.size(); at += step) {
      Service s;
      s.composition = extra[at] << 8 | extra[at + 1];
      s.ancillary = extra[at + 2] << 8 | extra[at + 3];
      s.extradata.assign(extra.begin() + at, extra.begin() + at + 4);
      s.name = path.substr(path.rfind('/') + 1) + "#" + std::to_string(i) + "/page" +
               std::to_string(s.composition);
      of[i].push_back(out.size());
      out.push_back(s);
    }
    if (of[i].empty()) {  // no descriptor: the page of the first page composition
      Service s;
      s.composition = s.ancillary = -1;
      s.name = path.substr(path.rfind('/') + 1) + "#" + std::to_string(i);
      of[i].push_back(out.size());
      out.push_back(s);
    }
  }
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index >= 0 && static_cast<unsigned>(pkt->stream_index) < of.size()) {
      for (size_t si : of[pkt->stream_index]) {
        Payload p;
        p.size = static_cast<size_t>(pkt->size);
        p.peer.assign(pkt->data, pkt->data + pkt->size);
        p.peer.resize(p.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        p.gen1 = player::DvbPayload(std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), -1, -1);
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        p.pts = To90k(ts, fmt->streams[pkt->stream_index]->time_base);
        out[si].payloads.push_back(std::move(p));
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  for (Service &s : out) {
    if (s.composition < 0) s.composition = s.ancillary = FirstPage(s);
  }
  // libavcodec mixes services that share a PID: it gets only this service's
  // segments, as the page handle keeps them apart itself.
  for (size_t a = 0; a < out.size(); ++a) {
    bool shared = false;
    for (size_t b = 0; b < out.size(); ++b)
      shared = shared || (a != b && out[a].name.substr(0, out[a].name.find('/')) ==
                                        out[b].name.substr(0, out[b].name.find('/')));
    if (shared) {
      for (Payload &p : out[a].payloads) KeepService(&p, out[a].composition, out[a].ancillary);
    }
  }
  return out;
}

AVCodecContext *OpenPeer(const Service &s) {
  const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
  AVCodecContext *c = avcodec_alloc_context3(codec);
  if (!s.extradata.empty()) {
    c->extradata =
        static_cast<uint8_t *>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(c->extradata, s.extradata.data(), s.extradata.size());
    c->extradata_size = static_cast<int>(s.extradata.size());
  }
  c->pkt_timebase = AVRational{1, 90000};
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "compute_clut", "0", 0);
  if (avcodec_open2(c, codec, &opts) < 0) avcodec_free_context(&c);
  av_dict_free(&opts);
  return c;
}

// Decodes one payload with libavcodec; true when it gave a subtitle.
bool PeerDecode(AVCodecContext *c, const Payload &p, std::vector<Rect> *rects) {
  AVPacket *pkt = av_packet_alloc();
  pkt->data = const_cast<uint8_t *>(p.peer.data());
  pkt->size = static_cast<int>(p.size);
  pkt->pts = p.pts == DVBSUBT_PAGE_NO_PTS ? AV_NOPTS_VALUE : p.pts;
  AVSubtitle sub;
  memset(&sub, 0, sizeof sub);
  int got = 0;
  avcodec_decode_subtitle2(c, &sub, &got, pkt);
  av_packet_free(&pkt);
  if (!got) return false;
  if (rects != nullptr) {
    rects->clear();
    for (unsigned i = 0; i < sub.num_rects; ++i) {
      const AVSubtitleRect *r = sub.rects[i];
      Rect o;
      o.x = r->x;
      o.y = r->y;
      o.w = r->w;
      o.h = r->h;
      o.px.resize(static_cast<size_t>(r->w) * r->h);
      for (int y = 0; y < r->h; ++y)
        memcpy(&o.px[static_cast<size_t>(y) * r->w], r->data[0] + y * r->linesize[0], r->w);
      o.rgba.assign(1024, 0);
      const uint32_t *pal = reinterpret_cast<const uint32_t *>(r->data[1]);
      for (int e = 0; e < std::min(r->nb_colors, 256); ++e) {
        o.rgba[e * 4 + 0] = static_cast<uint8_t>(pal[e] >> 16);
        o.rgba[e * 4 + 1] = static_cast<uint8_t>(pal[e] >> 8);
        o.rgba[e * 4 + 2] = static_cast<uint8_t>(pal[e]);
        o.rgba[e * 4 + 3] = static_cast<uint8_t>(pal[e] >> 24);
      }
      rects->push_back(std::move(o));
    }
  }
  avsubtitle_free(&sub);
  return true;
}

// The page handle takes the data field from the first sync byte on (the
// driver strips the data identifier).
bool PageDecode(player::DvbPageDriver *driver, const Payload &p, std::vector<Rect> *rects) {
  if (!player::DvbPageDriver::Output(driver->Decode90k(p.peer.data(), p.size, p.pts))) return false;
  const DvbsubtPage &page = driver->page();
  if (rects != nullptr) {
    rects->clear();
    for (uint32_t i = 0; i < page.u32RegionNum; ++i) {
      const DvbsubtPageRegion &r = page.pstRegion[i];
      Rect o;
      o.x = r.u16X;
      o.y = r.u16Y;
      o.w = r.u16Width;
      o.h = r.u16Height;
      o.px.resize(static_cast<size_t>(o.w) * o.h);
      for (int y = 0; y < o.h; ++y)
        memcpy(&o.px[static_cast<size_t>(y) * o.w],
               r.pu8Pixels + static_cast<size_t>(y) * r.u16Stride, o.w);
      o.rgba.assign(r.pu8Palette, r.pu8Palette + 1024);
      rects->push_back(std::move(o));
    }
  }
  return true;
}

struct Tally {
  int payloads = 0, peerPages = 0, ourPages = 0, bothPages = 0, pagesAgree = 0;
  int regions = 0, regionsAgree = 0, bitmapsIdentical = 0, palettesClose = 0;
  int onlyPeer = 0, onlyOurs = 0;
  std::vector<std::string> notes;
};

bool PaletteClose(const Rect &a, const Rect &b) {
  std::vector<bool> used(256, false);
  for (uint8_t v : a.px) used[v] = true;
  for (int e = 0; e < 256; ++e) {
    if (!used[e]) continue;
    const uint8_t *p = &a.rgba[e * 4];
    const uint8_t *q = &b.rgba[e * 4];
    if (p[3] == 0 && q[3] == 0) continue;  // invisible either way
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - q[c]) > 1) return false;
  }
  return true;
}

Tally Compare(const Service &s, bool quiet) {
  Tally t;
  AVCodecContext *c = OpenPeer(s);
  player::DvbPageDriver driver(s.composition, s.ancillary);
  for (size_t i = 0; i < s.payloads.size(); ++i) {
    std::vector<Rect> a, b;
    const bool gotPeer = c != nullptr && PeerDecode(c, s.payloads[i], &a);
    const bool gotOurs = PageDecode(&driver, s.payloads[i], &b);
    ++t.payloads;
    t.peerPages += gotPeer;
    t.ourPages += gotOurs;
    if (gotPeer && !gotOurs) {
      ++t.onlyPeer;
      if (!quiet)
        t.notes.push_back("payload " + std::to_string(i) + ": libavcodec only, " +
                          std::to_string(a.size()) + " rects");
      continue;
    }
    if (!gotPeer && gotOurs) {
      ++t.onlyOurs;
      if (!quiet)
        t.notes.push_back("payload " + std::to_string(i) + ": page handle only, " +
                          std::to_string(b.size()) + " regions");
      continue;
    }
    if (!gotPeer) continue;
    ++t.bothPages;
    // libavcodec lists the regions in another order; they are matched by place.
    auto byPlace = [](const Rect &l, const Rect &r) { return l.y != r.y ? l.y < r.y : l.x < r.x; };
    std::stable_sort(a.begin(), a.end(), byPlace);
    std::stable_sort(b.begin(), b.end(), byPlace);
    bool agree = a.size() == b.size();
    if (!agree && !quiet)
      t.notes.push_back("payload " + std::to_string(i) + ": " + std::to_string(a.size()) +
                        " rects against " + std::to_string(b.size()) + " regions");
    for (size_t r = 0; r < std::min(a.size(), b.size()); ++r) {
      ++t.regions;
      const bool geo = a[r].x == b[r].x && a[r].y == b[r].y && a[r].w == b[r].w && a[r].h == b[r].h;
      t.regionsAgree += geo;
      const bool same = geo && a[r].px == b[r].px;
      t.bitmapsIdentical += same;
      const bool pal = same && PaletteClose(a[r], b[r]);
      t.palettesClose += pal;
      if ((!same || !pal) && !quiet) {
        char line[256];
        snprintf(line, sizeof line,
                 "payload %zu region %zu: peer %d,%d %dx%d ours %d,%d %dx%d bitmap %s palette %s",
                 i, r, a[r].x, a[r].y, a[r].w, a[r].h, b[r].x, b[r].y, b[r].w, b[r].h,
                 same ? "same" : "differs", pal ? "close" : "differs");
        t.notes.push_back(line);
        if (geo && !same) {
          size_t k = 0, count = 0;
          for (size_t q = 0; q < a[r].px.size(); ++q) count += a[r].px[q] != b[r].px[q];
          while (a[r].px[k] == b[r].px[k]) ++k;
          snprintf(line, sizeof line, "      %zu pixels differ, first at %zu,%zu: peer %d ours %d",
                   count, k % a[r].w, k / a[r].w, a[r].px[k], b[r].px[k]);
          t.notes.push_back(line);
          std::string pa = "      peer", pb = "      ours";
          for (size_t q = k - std::min<size_t>(k % a[r].w, 8); q < k + 24 && q < a[r].px.size();
               ++q) {
            pa += " " + std::to_string(a[r].px[q]);
            pb += " " + std::to_string(b[r].px[q]);
          }
          t.notes.push_back(pa);
          t.notes.push_back(pb);
        } else if (same && !pal) {
          for (int e = 0; e < 256; ++e) {
            if (memcmp(&a[r].rgba[e * 4], &b[r].rgba[e * 4], 4) == 0) continue;
            snprintf(line, sizeof line, "      entry %d peer %d %d %d %d ours %d %d %d %d", e,
                     a[r].rgba[e * 4], a[r].rgba[e * 4 + 1], a[r].rgba[e * 4 + 2],
                     a[r].rgba[e * 4 + 3], b[r].rgba[e * 4], b[r].rgba[e * 4 + 1],
                     b[r].rgba[e * 4 + 2], b[r].rgba[e * 4 + 3]);
            t.notes.push_back(line);
            break;
          }
        }
      }
      agree = agree && same && pal;
    }
    t.pagesAgree += agree;
  }
  avcodec_free_context(&c);
  return t;
}

// ---------------------------------------------------------------- timing

enum class Side { kPeer, kPage, kGen1 };

// One pass of one side over every payload; nanoseconds in all.
double Pass(const Service &s, Side side) {
  double ns = 0;
  if (side == Side::kPeer) {
    AVCodecContext *c = OpenPeer(s);
    if (c == nullptr) return -1;
    const auto t0 = Clock::now();
    for (const Payload &p : s.payloads) PeerDecode(c, p, nullptr);
    ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    avcodec_free_context(&c);
  } else if (side == Side::kPage) {
    player::DvbPageDriver driver(s.composition, s.ancillary);
    const auto t0 = Clock::now();
    for (const Payload &p : s.payloads) PageDecode(&driver, p, nullptr);
    ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  } else {
    player::DvbDecodeDriver driver;
    const auto t0 = Clock::now();
    for (const Payload &p : s.payloads) driver.Decode(p.gen1.data(), p.gen1.size());
    ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }
  return ns / static_cast<double>(s.payloads.size());
}

// Runs the pass in a child; its result comes back through a pipe.
double ForkedPass(const Service &s, Side side, int cpu, int repeat) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    Pass(s, side);  // warm: code, tables and the heap of this child
    double best = 1e300;
    std::vector<double> v;
    for (int i = 0; i < repeat; ++i) v.push_back(Pass(s, side));
    std::sort(v.begin(), v.end());
    best = v[v.size() / 2];
    ssize_t w = write(fd[1], &best, sizeof best);
    (void)w;
    _exit(0);
  }
  close(fd[1]);
  double r = -1;
  if (read(fd[0], &r, sizeof r) != sizeof r) r = -1;
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return r;
}

struct Timing {
  double median = 0, low = 0, high = 0;
};

Timing Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Timing t;
  t.median = v[v.size() / 2];
  t.low = v.front();
  t.high = v.back();
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 7, cpu = -1;
  bool quiet = false;
  std::string only;  // --profile SIDE: run that side alone, many passes, no fork (for perf)
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else if (a == "--cpu" && i + 1 < argc) {
      cpu = atoi(argv[++i]);
    } else if (a == "--profile" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      files.push_back(a);
    }
  }
  SubdecHostSetLogLevel(0);
  av_log_set_level(AV_LOG_QUIET);
  printf("%-62s %5s %5s %5s %5s %5s %5s %5s | %9s %9s %9s %6s %6s\n", "service", "pkts", "peer",
         "ours", "agree", "regns", "ident", "pal", "peer ns", "page ns", "gen1 ns", "page", "gen1");
  if (!only.empty()) {
    const Side side = only == "peer" ? Side::kPeer : only == "gen1" ? Side::kGen1 : Side::kPage;
    for (const std::string &f : files)
      for (const Service &s : Demux(f))
        for (int r = 0; r < rounds && !s.payloads.empty(); ++r) Pass(s, side);
    return 0;
  }
  int failures = 0;
  for (const std::string &f : files) {
    for (const Service &s : Demux(f)) {
      if (s.payloads.empty()) continue;
      Tally t = Compare(s, quiet);
      std::vector<double> peer, page, gen1;
      for (int r = 0; r < rounds; ++r) {
        peer.push_back(ForkedPass(s, Side::kPeer, cpu, 5));
        page.push_back(ForkedPass(s, Side::kPage, cpu, 5));
        gen1.push_back(ForkedPass(s, Side::kGen1, cpu, 5));
      }
      const Timing tp = Summarise(peer), tq = Summarise(page), tg = Summarise(gen1);
      printf("%-62s %5d %5d %5d %5d %5d %5d %5d | %9.0f %9.0f %9.0f %5.2fx %5.2fx\n",
             s.name.c_str(), t.payloads, t.peerPages, t.ourPages, t.pagesAgree, t.regions,
             t.bitmapsIdentical, t.palettesClose, tp.median, tq.median, tg.median,
             tq.median / tp.median, tg.median / tp.median);
      printf("%-62s spread peer %.0f-%.0f page %.0f-%.0f gen1 %.0f-%.0f\n", "", tp.low, tp.high,
             tq.low, tq.high, tg.low, tg.high);
      for (size_t n = 0; n < t.notes.size() && n < 12; ++n) printf("    %s\n", t.notes[n].c_str());
      if (t.notes.size() > 12) printf("    ... %zu more\n", t.notes.size() - 12);
      if (t.pagesAgree != t.bothPages || t.onlyPeer != 0 || t.onlyOurs != 0) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
