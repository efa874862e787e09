// SPDX-License-Identifier: BSD-2-Clause
// DVB side by side: the page handle (DvbsubtPageDecode) against libavcodec's
// DVB subtitle decoder on the same payloads, one service at a time.
//
// Pixels: for every payload where either side shows a page, the regions are
// paired in order and compared (position, size, every index byte, palette
// entries within 1 per channel where the entry is not fully transparent).
// libavcodec is asked not to compute CLUTs of its own (compute_clut=0).
//
// Speed: interleaved rounds (the sides take turns at going first); in each
// round every side runs in a child process of its own (fork), so neither
// heap disturbs the other, pinned to one CPU, with one decoder for all its
// passes as a player holds it. Per payload the best of the timed passes;
// per round the mean over payloads and the ratio to libavcodec; printed, the
// median of the rounds and their spread, the minor page faults per pass,
// and the memset bound (one memset of the shown regions' bytes per payload).
// Sides: libavcodec, the page handle, and the first generation
// (DvbsubtDecode) for reference.
//
// Check (--check, no timing; ctest runs it on every DVB example and sample):
// every page the handle shows must be libavcodec's for the same payload,
// region for region, except the pages the handle marks damaged and the
// pages only one side gives for a known reason: pages the handle holds
// back before it has acquired the page or because their payload was cut
// short with the page incomplete (told by its log lines), the handle's
// time-out pages, and payloads libavcodec refuses because they begin with
// the data identifier (its demuxer leaves it on some). Prints per service
// the pages shown, those not shown and why, the damaged pages with their
// reason and any other difference; exits 1 on an unexplained one, 77 when
// a file is missing (a sample not present here).
//
// Usage: dvb_page_compare [--rounds N] [--passes N] [--cpu N] [--quiet]
//                         [--peer-fresh] [--per-payload] [--profile peer|page|gen1] FILE...
//        dvb_page_compare --digest FILE...   (a hash of the handle's outputs)
//        dvb_page_compare --check FILE...
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The peer vector is longer than size by the padding, both in Demux and after KeepService, so
// packet bounds must be taken from size and not from peer.size().
struct Payload {
  std::vector<uint8_t> peer;          // as the demuxer gave it, with libavcodec's padding
  size_t size = 0;                    // bytes of it that are the packet
  std::vector<uint8_t> gen1;          // with the 0xFF end marker the first generation needs
  int64_t pts = DVBSUBT_PAGE_NO_PTS;  // 90 kHz
};

// Both page ids stay at -1 for a stream without a descriptor until Demux has read all packets and
// asks FirstPage for one.
struct Service {
  std::string name;
  int composition = -1, ancillary = -1;
  // Four bytes: the composition and the ancillary page id, each high byte first. It is empty when
  // the stream had no descriptor, and OpenPeer then sets no extradata.
  std::vector<uint8_t> extradata;  // this service alone, for libavcodec
  std::vector<Payload> payloads;
  bool hd = false;
};

// The common form into which both decoders' output is copied. Rows are packed without stride, so
// two bitmaps of equal size compare with a plain vector comparison.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> px;    // w * h indices
  // Each entry is R, G, B, A in that order, so offset 3 is the alpha that PaletteClose tests.
  std::vector<uint8_t> rgba;  // 256 * 4
};

// The no-timestamp marker is tested first because av_rescale_q would scale it like any other
// number. With a 1/1000 time base, 1500 becomes 135000.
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

// Rebuilds the payload from the leading two bytes, if present, and the segments of the two given
// pages, in their old order. Bytes after the last segment, such as an end marker, are not carried
// over.
void KeepService(Payload *p, int composition, int ancillary) {
  std::vector<uint8_t> kept(p->peer.begin(), p->peer.begin() + FieldStart(p->peer, p->size));
  size_t at = kept.size();
  while (at + 6 <= p->size && p->peer[at] == 0x0F) {
    const size_t len = 6 + (p->peer[at + 4] << 8 | p->peer[at + 5]);
    // A segment that claims more bytes than the packet holds ends the walk, and it is dropped with
    // all that follows it.
    if (at + len > p->size) break;
    const int page = p->peer[at + 2] << 8 | p->peer[at + 3];
    if (page == composition || page == ancillary)
      kept.insert(kept.end(), p->peer.begin() + at, p->peer.begin() + at + len);
    at += len;
  }
  // The size is recorded before the padding is added, so that the zero bytes never count as packet
  // data.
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

// Opens a fresh decoder that the caller frees with avcodec_free_context, or returns null when
// opening fails.
AVCodecContext *OpenPeer(const Service &s) {
  const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
  AVCodecContext *c = avcodec_alloc_context3(codec);
  if (!s.extradata.empty()) {
    // The context takes ownership and frees this block itself, so it must come from libavutil's
    // allocator. The zeroed tail is the padding libavcodec requires.
    c->extradata =
        static_cast<uint8_t *>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(c->extradata, s.extradata.data(), s.extradata.size());
    c->extradata_size = static_cast<int>(s.extradata.size());
  }
  // Matches the 90 kHz timestamps that To90k produced and PeerDecode passes on.
  c->pkt_timebase = AVRational{1, 90000};
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "compute_clut", "0", 0);
  // avcodec_free_context also sets the pointer to null, which is how the failure reaches the
  // caller.
  if (avcodec_open2(c, codec, &opts) < 0) avcodec_free_context(&c);
  av_dict_free(&opts);
  return c;
}

// Decodes one payload with libavcodec; true when it gave a subtitle.
bool PeerDecode(AVCodecContext *c, const Payload &p, std::vector<Rect> *rects) {
  AVPacket *pkt = av_packet_alloc();
  // The packet only borrows the payload: no buffer reference is attached, so av_packet_free
  // releases the packet structure and leaves the bytes alone.
  pkt->data = const_cast<uint8_t *>(p.peer.data());
  pkt->size = static_cast<int>(p.size);
  pkt->pts = p.pts == DVBSUBT_PAGE_NO_PTS ? AV_NOPTS_VALUE : p.pts;
  AVSubtitle sub;
  memset(&sub, 0, sizeof sub);
  int got = 0;
  avcodec_decode_subtitle2(c, &sub, &got, pkt);
  av_packet_free(&pkt);
  if (!got) return false;
  // The timed passes give a null rects, which keeps the copying below out of the measurement.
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
      // libavcodec's palette entries are 32-bit words with alpha in the top byte, so shifts work
      // on either byte order: 0xFF102030 becomes 16, 32, 48, 255. Entries from nb_colors on stay
      // zero, that is, fully transparent.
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
      o.px = player::PackedRows(r.pu8Pixels, r.u16Width, r.u16Height, r.u16Stride);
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
  std::vector<bool> both;  // per payload: both sides gave a page
  std::vector<std::string> notes;
};

// Checks only the entries that the pixels of a use, so the caller must have found both bitmaps
// identical first. A channel of 100 against 101 passes, 100 against 102 fails.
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
    t.both.push_back(gotPeer && gotOurs);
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

// ---------------------------------------------------------------- check

// The library's log lines of one call, caught from stderr (the default host
// writes them there).
class StderrCatch {
 public:
  StderrCatch() {
    file_ = tmpfile();
    saved_ = dup(2);
  }
  ~StderrCatch() {
    if (saved_ >= 0) close(saved_);
    if (file_ != nullptr) fclose(file_);
  }
  void Begin() {
    if (file_ == nullptr || saved_ < 0) return;
    fflush(stderr);
    if (ftruncate(fileno(file_), 0) != 0) return;
    lseek(fileno(file_), 0, SEEK_SET);
    dup2(fileno(file_), 2);
  }
  std::string End() {
    if (file_ == nullptr || saved_ < 0) return "";
    fflush(stderr);
    dup2(saved_, 2);
    std::string text;
    lseek(fileno(file_), 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fileno(file_), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }

 private:
  FILE *file_ = nullptr;
  int saved_ = -1;
};

// The first log line holding part, without its "subdec[N] Name:line " head.
std::string LineWith(const std::string &log, const char *part) {
  size_t at = log.find(part);
  if (at == std::string::npos) return "";
  size_t begin = log.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = log.find('\n', at);
  std::string line = log.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  const size_t head = line.find(' ');
  return head == std::string::npos ? line : line.substr(head + 1);
}

// Why the handle marked a page damaged, from its log lines.
std::string DamageReason(const std::string &log) {
  for (const char *part : {"field stopped", "cut off", "pass the segment"}) {
    std::string l = LineWith(log, part);
    if (!l.empty()) return l;
  }
  return "damaged region kept from an earlier payload";
}

bool SameRects(std::vector<Rect> a, std::vector<Rect> b, std::string *why) {
  auto byPlace = [](const Rect &l, const Rect &r) { return l.y != r.y ? l.y < r.y : l.x < r.x; };
  std::stable_sort(a.begin(), a.end(), byPlace);
  std::stable_sort(b.begin(), b.end(), byPlace);
  if (a.size() != b.size()) {
    *why = std::to_string(a.size()) + " rects against " + std::to_string(b.size()) + " regions";
    return false;
  }
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].x != b[r].x || a[r].y != b[r].y || a[r].w != b[r].w || a[r].h != b[r].h) {
      *why = "region " + std::to_string(r) + " placed or sized otherwise";
      return false;
    }
    if (a[r].px != b[r].px) {
      size_t count = 0;
      for (size_t q = 0; q < a[r].px.size(); ++q) count += a[r].px[q] != b[r].px[q];
      *why = "region " + std::to_string(r) + ": " + std::to_string(count) + " pixels differ";
      return false;
    }
    if (!PaletteClose(a[r], b[r])) {
      *why = "region " + std::to_string(r) + ": palette differs";
      return false;
    }
  }
  return true;
}

// One service through both sides; returns the unexplained differences.
int CheckService(const Service &s) {
  AVCodecContext *c = OpenPeer(s);
  player::DvbPageDriver driver(s.composition, s.ancillary);
  StderrCatch catcher;
  int shown = 0, same = 0, beforeAcq = 0, held = 0, timedOut = 0, refused = 0, bad = 0;
  std::vector<std::string> damaged, notes;
  SubdecHostSetLogLevel(4);
  for (size_t i = 0; i < s.payloads.size(); ++i) {
    const Payload &p = s.payloads[i];
    std::vector<Rect> a, b;
    const bool gotPeer = c != nullptr && PeerDecode(c, p, &a);
    catcher.Begin();
    const bool gotOurs = PageDecode(&driver, p, &b);
    const std::string log = catcher.End();
    const std::string at = "payload " + std::to_string(i) + ": ";
    if (gotOurs) ++shown;
    if (gotOurs && driver.page().bDamaged != 0) {
      std::string why;
      const bool agree = gotPeer && SameRects(a, b, &why);
      damaged.push_back(
          at + DamageReason(log) +
          (gotPeer ? (agree ? " (libavcodec's picture all the same)" : " (libavcodec: " + why + ")")
                   : " (libavcodec shows none)"));
      continue;
    }
    if (gotPeer && gotOurs) {
      std::string why;
      if (SameRects(a, b, &why)) {
        ++same;
      } else {
        ++bad;
        notes.push_back(at + "differs: " + why);
      }
    } else if (gotPeer) {
      if (log.find("not acquired yet") != std::string::npos) {
        ++beforeAcq;
        notes.push_back(at + "not shown before acquisition: " + LineWith(log, "not acquired yet"));
      } else if (log.find(": not shown") != std::string::npos) {
        ++held;
        notes.push_back(at + "not shown, cut short: " + LineWith(log, ": not shown"));
      } else {
        ++bad;
        notes.push_back(at + "libavcodec only, " + std::to_string(a.size()) + " rects");
      }
    } else if (gotOurs) {
      if (driver.page().bTimedOut != 0) {
        ++timedOut;
      } else if (p.size != 0 && p.peer[0] != 0x0F) {
        ++refused;
        notes.push_back(at + "handle only: libavcodec refuses a payload that begins with 0x" +
                        std::to_string(p.peer[0] >> 4) + std::to_string(p.peer[0] & 15));
      } else {
        ++bad;
        notes.push_back(at + "handle only, " + std::to_string(b.size()) + " regions");
      }
    }
  }
  SubdecHostSetLogLevel(0);
  avcodec_free_context(&c);
  printf(
      "%s: %zu payloads, %d pages shown (%d as libavcodec's, %zu damaged, %d time-out), "
      "%d not shown before acquisition, %d cut short and not shown, %d refused by libavcodec, "
      "%d unexplained\n",
      s.name.c_str(), s.payloads.size(), shown, same, damaged.size(), timedOut, beforeAcq, held,
      refused, bad);
  for (const std::string &d : damaged) printf("    damaged %s\n", d.c_str());
  for (const std::string &n : notes) printf("    %s\n", n.c_str());
  return bad;
}

// ---------------------------------------------------------------- timing

enum class Side { kPeer, kPage, kGen1 };

// libavcodec keeps one context for every pass, as the handle does;
// --peer-fresh gives it a new one per pass (made and freed untimed).
bool g_peerKept = true;

long MinorFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// What a side's child sends back: each payload's best time over the timed
// passes, and the minor page faults per pass.
struct SideRun {
  std::vector<double> best;
  double faults = 0;
};

// The timed passes of one side, as a player holds its decoder: the page
// handle is created once and reset between passes (a reset and a seek are
// the same to it); libavcodec keeps its context (it has no reset; its
// pages are decoded again whatever their versions). Every payload is timed on its
// own; the first pass only warms code, tables and heap.
SideRun TimePasses(const Service &s, Side side, int passes) {
  SideRun run;
  run.best.assign(s.payloads.size(), 1e300);
  player::DvbPageDriver page(s.composition, s.ancillary);
  player::DvbDecodeDriver gen1;
  long faults = 0;
  AVCodecContext *kept = side == Side::kPeer && g_peerKept ? OpenPeer(s) : nullptr;
  for (int pass = 0; pass <= passes; ++pass) {
    AVCodecContext *c = kept != nullptr ? kept : side == Side::kPeer ? OpenPeer(s) : nullptr;
    page.Reset();
    const long f0 = MinorFaults();
    for (size_t i = 0; i < s.payloads.size(); ++i) {
      const Payload &p = s.payloads[i];
      const auto t0 = Clock::now();
      if (side == Side::kPeer) {
        PeerDecode(c, p, nullptr);
      } else if (side == Side::kPage) {
        PageDecode(&page, p, nullptr);
      } else {
        gen1.Decode(p.gen1.data(), p.gen1.size());
      }
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      if (pass != 0) run.best[i] = std::min(run.best[i], ns);
    }
    if (pass != 0) faults += MinorFaults() - f0;
    if (c != kept) avcodec_free_context(&c);
  }
  avcodec_free_context(&kept);
  run.faults = static_cast<double>(faults) / passes;
  return run;
}

// The physical bound per payload: one memset of the bytes of the regions the
// page handle shows for it, into a warm buffer; the best of 20.
SideRun TimeMemset(const std::vector<size_t> &bytes) {
  SideRun run;
  size_t most = 1;
  for (size_t b : bytes) most = std::max(most, b);
  std::vector<uint8_t> buf(most, 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    double best = 0;
    if (bytes[i] != 0) {
      best = 1e300;
      for (int r = 0; r < 20; ++r) {
        const auto t0 = Clock::now();
        memset(buf.data(), r, bytes[i]);
        asm volatile("" : : "r"(buf.data()) : "memory");
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
      }
    }
    run.best.push_back(best);
  }
  return run;
}

void Pin(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Runs work in a child pinned to cpu; its SideRun comes back through a pipe.
template <typename Work>
SideRun InChild(int cpu, Work work) {
  SideRun r;
  int fd[2];
  if (pipe(fd) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Pin(cpu);
    SideRun mine = work();
    const uint64_t n = mine.best.size();
    bool ok = write(fd[1], &n, sizeof n) == sizeof n &&
              write(fd[1], &mine.faults, sizeof mine.faults) == sizeof mine.faults;
    const size_t bytes = n * sizeof(double);
    ok = ok && (n == 0 || write(fd[1], mine.best.data(), bytes) == static_cast<ssize_t>(bytes));
    _exit(ok ? 0 : 1);
  }
  close(fd[1]);
  uint64_t n = 0;
  if (read(fd[0], &n, sizeof n) == sizeof n &&
      read(fd[0], &r.faults, sizeof r.faults) == sizeof r.faults) {
    r.best.resize(n);
    size_t got = 0;
    auto *dst = reinterpret_cast<char *>(r.best.data());
    while (got < n * sizeof(double)) {
      const ssize_t k = read(fd[0], dst + got, n * sizeof(double) - got);
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    if (got != n * sizeof(double)) r.best.clear();
  }
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return r;
}

// The mean over the payloads where both sides gave a page: libavcodec
// skips some payloads whole (a data identifier left in front, say).
double MeanWhere(const std::vector<double> &v, const std::vector<bool> &keep) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < v.size() && i < keep.size(); ++i) {
    if (!keep[i]) continue;
    sum += v[i];
    ++n;
  }
  return n == 0 ? -1 : sum / static_cast<double>(n);
}

double MeanOf(const std::vector<double> &v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? -1 : sum / static_cast<double>(v.size());
}

struct Timing {
  double median = 0, low = 0, high = 0;
};

Timing Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Timing t;
  if (v.empty()) return t;
  t.median = v[v.size() / 2];
  t.low = v.front();
  t.high = v.back();
  return t;
}

// Every payload of the service through one page handle; see gets each
// result with the page record it filled.
template <typename See>
void EachPage(const Service &s, See see) {
  player::DvbPageDriver driver(s.composition, s.ancillary);
  for (const Payload &p : s.payloads)
    see(driver.Decode90k(p.peer.data(), p.size, p.pts), driver.page());
}

// --digest: one FNV-1a hash over everything the page handle gives for the
// service (results, page records, every region's place, pixels and
// palette), to show two builds of the library give the same outputs.
uint64_t Digest(const Service &s) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  };
  EachPage(s, [&](int32_t rc, const DvbsubtPage &page) {
    mix(&rc, sizeof rc);
    if (rc != 1) return;
    const uint32_t head[] = {page.u32TimeOutMs,  page.u16DisplayWidth, page.u16DisplayHeight,
                             page.bChanged,      page.bTimedOut,       page.u8PageState,
                             page.u8PageVersion, page.u32RegionNum};
    mix(head, sizeof head);
    mix(&page.s64Pts, sizeof page.s64Pts);
    for (uint32_t i = 0; i < page.u32RegionNum; ++i) {
      const DvbsubtPageRegion &r = page.pstRegion[i];
      const uint32_t geo[] = {r.u16X,      r.u16Y,       r.u16Width, r.u16Height,
                              r.u16Stride, r.u8RegionId, r.u8Depth};
      mix(geo, sizeof geo);
      for (uint32_t y = 0; y < r.u16Height; ++y)
        mix(r.pu8Pixels + static_cast<size_t>(y) * r.u16Stride, r.u16Width);
      mix(r.pu8Palette, 1024);
    }
  });
  return hash;
}

// Bytes of the regions the page handle shows, payload by payload.
std::vector<size_t> OutputBytes(const Service &s) {
  std::vector<size_t> bytes;
  EachPage(s, [&](int32_t rc, const DvbsubtPage &page) {
    size_t n = 0;
    for (uint32_t i = 0; rc == 1 && i < page.u32RegionNum; ++i)
      n += static_cast<size_t>(page.pstRegion[i].u16Stride) * page.pstRegion[i].u16Height;
    bytes.push_back(n);
  });
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 7, cpu = -1, passes = 5;
  bool quiet = false, digest = false, check = false;
  bool perPayload = false;  // --per-payload: each payload's median time, both sides
  std::string only;         // --profile SIDE: run that side alone, many passes, no fork (for perf)
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else if (a == "--passes" && i + 1 < argc) {
      passes = std::max(1, atoi(argv[++i]));
    } else if (a == "--cpu" && i + 1 < argc) {
      cpu = atoi(argv[++i]);
    } else if (a == "--profile" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--peer-fresh") {
      g_peerKept = false;
    } else if (a == "--digest") {
      digest = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--per-payload") {
      perPayload = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      files.push_back(a);
    }
  }
  SubdecHostSetLogLevel(0);
  av_log_set_level(AV_LOG_QUIET);
  if (check) {
    int bad = 0;
    for (const std::string &f : files) {
      struct stat st;
      if (stat(f.c_str(), &st) != 0) {
        printf("%s: missing\n", f.c_str());
        return 77;
      }
      const std::vector<Service> services = Demux(f);
      if (services.empty()) {
        printf("%s: no DVB subtitle stream\n", f.c_str());
        ++bad;
      }
      for (const Service &s : services) bad += CheckService(s);
    }
    return bad == 0 ? 0 : 1;
  }
  printf("%-62s %5s %5s %5s %5s %5s %5s %5s | %9s %9s %9s %6s %6s\n", "service", "pkts", "peer",
         "ours", "agree", "regns", "ident", "pal", "peer ns", "page ns", "gen1 ns", "page", "gen1");
  if (!only.empty()) {
    const Side side = only == "peer" ? Side::kPeer : only == "gen1" ? Side::kGen1 : Side::kPage;
    for (const std::string &f : files)
      for (const Service &s : Demux(f))
        for (int r = 0; r < rounds && !s.payloads.empty(); ++r) TimePasses(s, side, passes);
    return 0;
  }
  if (digest) {
    for (const std::string &f : files)
      for (const Service &s : Demux(f))
        printf("%016llx %s\n", static_cast<unsigned long long>(Digest(s)), s.name.c_str());
    return 0;
  }
  int failures = 0;
  for (const std::string &f : files) {
    for (const Service &s : Demux(f)) {
      if (s.payloads.empty()) continue;
      Tally t = Compare(s, quiet);
      const std::vector<size_t> outBytes = OutputBytes(s);
      std::vector<double> peer, page, gen1, ratio, ratio1, ratioBoth, peerFaults, pageFaults;
      std::vector<std::vector<double>> eachPeer(s.payloads.size()), eachPage(s.payloads.size());
      for (int r = 0; r < rounds; ++r) {
        // The sides take turns at going first.
        SideRun a, b, g;
        auto runPeer = [&] {
          return InChild(cpu, [&] { return TimePasses(s, Side::kPeer, passes); });
        };
        auto runPage = [&] {
          return InChild(cpu, [&] { return TimePasses(s, Side::kPage, passes); });
        };
        if (r % 2 == 0) {
          a = runPeer();
          b = runPage();
        } else {
          b = runPage();
          a = runPeer();
        }
        g = InChild(cpu, [&] { return TimePasses(s, Side::kGen1, passes); });
        peer.push_back(MeanOf(a.best));
        page.push_back(MeanOf(b.best));
        gen1.push_back(MeanOf(g.best));
        ratio.push_back(page.back() / peer.back());
        ratio1.push_back(gen1.back() / peer.back());
        ratioBoth.push_back(MeanWhere(b.best, t.both) / MeanWhere(a.best, t.both));
        for (size_t i = 0; i < a.best.size() && i < b.best.size() && i < eachPeer.size(); ++i) {
          eachPeer[i].push_back(a.best[i]);
          eachPage[i].push_back(b.best[i]);
        }
        peerFaults.push_back(a.faults);
        pageFaults.push_back(b.faults);
      }
      const double memsetNs = MeanOf(InChild(cpu, [&] { return TimeMemset(outBytes); }).best);
      const Timing tp = Summarise(peer), tq = Summarise(page), tg = Summarise(gen1);
      const Timing tr = Summarise(ratio), t1 = Summarise(ratio1), tb = Summarise(ratioBoth);
      const Timing fp = Summarise(peerFaults), fq = Summarise(pageFaults);
      printf("%-62s %5d %5d %5d %5d %5d %5d %5d | %9.0f %9.0f %9.0f %5.2fx %5.2fx\n",
             s.name.c_str(), t.payloads, t.peerPages, t.ourPages, t.pagesAgree, t.regions,
             t.bitmapsIdentical, t.palettesClose, tp.median, tq.median, tg.median, tr.median,
             t1.median);
      printf(
          "%-62s page/peer %.2f [%.2f-%.2f] gen1/peer %.2f [%.2f-%.2f] memset %.0f ns "
          "page %.1fx memset; faults/pass peer %.1f page %.1f",
          "", tr.median, tr.low, tr.high, t1.median, t1.low, t1.high, memsetNs,
          memsetNs > 0 ? tq.median / memsetNs : 0.0, fp.median, fq.median);
      if (t.bothPages != t.payloads)
        printf("; page/peer where both give a page %.2f [%.2f-%.2f]", tb.median, tb.low, tb.high);
      printf("\n");
      for (size_t i = 0; perPayload && i < eachPeer.size(); ++i) {
        const Timing ep = Summarise(eachPeer[i]), eq = Summarise(eachPage[i]);
        printf("    payload %zu (%zu bytes): peer %.0f [%.0f-%.0f] ns, page %.0f [%.0f-%.0f] ns\n",
               i, s.payloads[i].size, ep.median, ep.low, ep.high, eq.median, eq.low, eq.high);
      }
      for (size_t n = 0; n < t.notes.size() && n < 12; ++n) printf("    %s\n", t.notes[n].c_str());
      if (t.notes.size() > 12) printf("    ... %zu more\n", t.notes.size() - 12);
      if (t.pagesAgree != t.bothPages || t.onlyPeer != 0 || t.onlyOurs != 0) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
