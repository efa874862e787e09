// SPDX-License-Identifier: BSD-2-Clause
// Side-by-side run of subdec and libavcodec on the same packets.
//
// Reads one subtitle stream of a file with the command's own demuxer and keeps
// every packet in memory. Then, round after round, each side decodes the
// whole stream in a child process of its own (fork), so that neither side's
// heap (blocks kept, trimmed or grown) shapes the other's page faults: the
// child makes one untimed warm-up pass and --passes timed ones, each with
// fresh decoder state, and sends each packet's median time back through a
// pipe. The order of the sides alternates from round to round. The figures
// are the medians over the rounds with their spread (lowest and highest
// round), and the ratio subdec/libavcodec per round, summed up the same way.
//
// The heap is glibc's default (no mallopt; MALLOC_* and GLIBC_TUNABLES from
// the environment, when set, are named in the output). --cpu N pins every
// child to one CPU.
//
// After the timing, both sides decode the stream once more and the pictures
// are compared (palette indices where both put a pixel on the display);
// --check does only that and exits 1 when they differ (ctest runs it on the
// examples).
//
// Usage: peer_compare FILE [--stream N] [--rounds N] [--passes N] [--cpu N]
//                          [--sides a,b] [--one-handle] [--best] [--memset]
//                          [--from N] [--type T] [--json] [--check]
//   --stream N    the command's stream number (`subdec info`), default the first
//                 PGS, DVB or DVD stream
//   --sides       subdec sides to run, default the family's first-generation one
//   --one-handle  one decoder state for the warm-up and all timed passes (as a
//                 player holds one per stream) instead of a fresh one per pass
//   --best        a packet's best timed pass instead of its median one
//   --memset      also time one memset of each packet's output bytes (those
//                 of the first subdec side), the physical bound, and give
//                 each side's time as a multiple of it
//   --from N      figures over packets N and later only (all are decoded)
//   --type T      figures over PGS packets of segment type T only (0x14:
//                 palette segments)
// Every side also reports its minor page faults per timed pass.
//
// A new decoder entry point becomes a side: a class derived from Side (see
// Pgs1Side), and a line in kSides with its name and family. `--sides pgs1,NAME`
// then times it beside the first generation against the same libavcodec runs,
// and --check compares its pictures too.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/demux.h"
#include "player/driver_dvb.h"
#include "player/driver_dvd.h"
#include "player/driver_pgs.h"
#include "player/dvb_payload.h"
#include "player/idx_header.h"
#include "player/packet_scan.h"
#include "subdec/default_host.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Packet {
  std::vector<uint8_t> peer;  // as the demuxer gave it, plus libavcodec's padding
  size_t peerSize = 0;
  std::vector<uint8_t> subdec;  // as the command hands it to subdec
  int64_t pts = 0;              // milliseconds, as the command passes it
};

// A picture as palette indices with its place on the display.
struct Pic {
  int x = 0, y = 0, w = 0, h = 0;
  int colours = 0;  // palette size, used to compare merged DVB indices
  std::vector<uint8_t> px;
};
struct Frame {
  std::vector<Pic> rects;
};

enum class Family { kPgs, kDvb, kDvd };

const char *FamilyName(Family f) {
  return f == Family::kPgs ? "pgs" : f == Family::kDvb ? "dvb" : "dvd";
}

struct Stream {
  Family family;
  AVCodecID codec;
  AVCodecParameters *par = nullptr;
  AVRational timeBase{1, 1000};
  std::vector<Packet> packets;
  player::IdxHeader dvdHeader;  // its palette as the .idx writes it, for the disc-picture side
  int dvbSubstream = -1;        // the service's index for libavcodec, -1: its default
  int dvbPage = -1, dvbAncillary = -1;  // the service's page ids, -1: the whole PID
  // The service the page handle decodes: those pages, else the track's first
  // page composition (player::DvbTrackPage).
  int dvbServicePage = -1, dvbServiceAncillary = -1;
};

// ---------------------------------------------------------------- input

// The packets come from the command's own demuxer and are cut as the command
// cuts them (player::DemuxFile, then the drivers of player/driver_*.h),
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
  const player::Bytes &extra = track->extradata;
  s.dvbPage = track->composition_page;
  s.dvbAncillary = track->ancillary_page;
  s.dvbServicePage = s.dvbPage;
  s.dvbServiceAncillary = s.dvbAncillary;
  if (s.family == Family::kDvb && s.dvbPage < 0)
    s.dvbServicePage = s.dvbServiceAncillary = player::DvbTrackPage(*track);
  if (s.family == Family::kDvb && track->composition_page >= 0) {
    // One service of a shared PID: libavcodec picks it by its place among the
    // 5-byte service entries of the extradata (its dvb_substream option).
    for (size_t at = 0; at + 4 <= extra.size(); at += 5) {
      if ((extra[at] << 8 | extra[at + 1]) == track->composition_page &&
          (extra[at + 2] << 8 | extra[at + 3]) == track->ancillary_page) {
        s.dvbSubstream = int(at / 5);
        break;
      }
    }
  }
  if (!extra.empty()) {
    s.par->extradata =
        static_cast<uint8_t *>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(s.par->extradata, extra.data(), extra.size());
    s.par->extradata_size = int(extra.size());
  }
  if (s.family == Family::kDvd) {
    s.dvdHeader =
        player::ParseIdxHeader(std::string(track->extradata.begin(), track->extradata.end()));
  }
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

// ---------------------------------------------------------------- sides

// One decoder on one stream: Open makes fresh state, Decode feeds one packet
// and returns true when a picture came out (appending it to @p keep when
// given), Close releases the state.
class Side {
 public:
  virtual ~Side() = default;
  virtual bool Open(const Stream &s) = 0;
  virtual bool Decode(const Packet &p, Frame *keep) = 0;
  virtual void Close() = 0;
  // The picture bytes the last Decode delivered (width x height summed over
  // its rects), what the memset baseline writes.
  size_t outBytes = 0;
};

class PeerSide : public Side {
 public:
  bool Open(const Stream &s) override {
    const AVCodec *dec = avcodec_find_decoder(s.codec);
    if (dec == nullptr) return false;
    ctx_ = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx_, s.par);
    ctx_->pkt_timebase = s.timeBase;
    pkt_ = av_packet_alloc();
    AVDictionary *opts = nullptr;
    if (s.dvbSubstream >= 0) av_dict_set_int(&opts, "dvb_substream", s.dvbSubstream, 0);
    const bool open = avcodec_open2(ctx_, dec, &opts) == 0;
    av_dict_free(&opts);
    return open;
  }
  void Close() override {
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
  }
  bool Decode(const Packet &p, Frame *keep) override {
    pkt_->data = const_cast<uint8_t *>(p.peer.data());
    pkt_->size = int(p.peerSize);
    pkt_->pts = p.pts;
    AVSubtitle sub;
    int got = 0;
    bool pic = false;
    outBytes = 0;
    if (avcodec_decode_subtitle2(ctx_, &sub, &got, pkt_) >= 0 && got) {
      for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect *r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0) continue;
        pic = true;
        outBytes += size_t(r->w) * size_t(r->h);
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

 private:
  AVCodecContext *ctx_ = nullptr;
  AVPacket *pkt_ = nullptr;
};

// PgsSubDecode: one handle per pass, a picture per result of 2.
class Pgs1Side : public Side {
 public:
  bool Open(const Stream &) override {
    driver_ = std::make_unique<player::PgsSubDriver>();
    return driver_->ok();
  }
  void Close() override { driver_.reset(); }
  bool Decode(const Packet &p, Frame *keep) override {
    outBytes = 0;
    if (driver_->Decode(p.subdec, p.pts) != 2) return false;
    const PgsSubData &out = driver_->output();
    const bool pic = out.data.pixels != nullptr && out.data.size > 0;
    if (pic) outBytes = out.data.size;
    if (pic && keep != nullptr) {
      Pic o;
      o.x = int(out.format.x);
      o.y = int(out.format.y);
      o.w = int(out.format.width);
      o.h = int(out.format.height);
      o.colours = 256;
      o.px.assign(out.data.pixels, out.data.pixels + out.data.size);
      keep->rects.push_back(std::move(o));
    }
    return pic;
  }

 private:
  std::unique_ptr<player::PgsSubDriver> driver_;
};

// PgsEpochDecode: one handle per pass, a picture per composition object of
// each finished display set, pixels lent by the handle.
class Pgs2Side : public Side {
 public:
  bool Open(const Stream &) override {
    driver_ = std::make_unique<player::PgsEpochDriver>();
    return driver_->ok();
  }
  void Close() override { driver_.reset(); }
  bool Decode(const Packet &p, Frame *keep) override {
    outBytes = 0;
    if (!player::PgsEpochDriver::Output(driver_->Decode(p.subdec, p.pts))) return false;
    const PgsDisplaySet &ds = driver_->display_set();
    for (uint32_t i = 0; i < ds.picture_count; ++i)
      outBytes += size_t(ds.pictures[i].width) * ds.pictures[i].height;
    for (uint32_t i = 0; keep != nullptr && i < ds.picture_count; ++i) {
      const PgsEpochPicture &pic = ds.pictures[i];
      Pic o;
      o.x = int(pic.x);
      o.y = int(pic.y);
      o.w = int(pic.width);
      o.h = int(pic.height);
      o.colours = 256;
      o.px = player::PackedRows(pic.pixels, pic.width, pic.height, pic.stride);
      keep->rects.push_back(std::move(o));
    }
    return ds.picture_count > 0;
  }

 private:
  std::unique_ptr<player::PgsEpochDriver> driver_;
};

// DvbsubtDecode: stateless, one composed bitmap per payload (cut before the
// timing by the driver's own rule, player::DvbPayload).
class Dvb1Side : public Side {
 public:
  bool Open(const Stream &) override { return true; }
  void Close() override {}
  bool Decode(const Packet &p, Frame *keep) override {
    const int32_t r = driver_.Decode(p.subdec.data(), p.subdec.size());
    const DvbsubtOutput &out = driver_.output();
    const bool pic = r == 0 && out.pu8Data != nullptr && out.u32Width > 0 && out.u32Height > 0;
    outBytes = pic ? size_t(out.u32Width) * out.u32Height : 0;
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
    return pic;
  }

 private:
  player::DvbDecodeDriver driver_;
};

// The page-keeping handle: one handle per pass for the stream's service (the
// page of the first page composition when the stream names none), the data
// field as libavcodec gets it, a picture per page with regions.
class Dvb2Side : public Side {
 public:
  bool Open(const Stream &s) override {
    driver_ = std::make_unique<player::DvbPageDriver>(s.dvbServicePage, s.dvbServiceAncillary);
    return true;
  }
  void Close() override { driver_.reset(); }
  bool Decode(const Packet &p, Frame *keep) override {
    outBytes = 0;
    if (!player::DvbPageDriver::Output(driver_->Decode(p.peer.data(), p.peerSize, p.pts)))
      return false;
    const DvbsubtPage &page = driver_->page();
    for (uint32_t i = 0; i < page.u32RegionNum; ++i)
      outBytes += size_t(page.pstRegion[i].u16Width) * page.pstRegion[i].u16Height;
    if (keep != nullptr) {
      for (uint32_t i = 0; i < page.u32RegionNum; ++i) {
        const DvbsubtPageRegion &r = page.pstRegion[i];
        Pic o;
        o.x = r.u16X;
        o.y = r.u16Y;
        o.w = r.u16Width;
        o.h = r.u16Height;
        o.colours = 256;
        o.px = player::PackedRows(r.pu8Pixels, r.u16Width, r.u16Height, r.u16Stride);
        keep->rects.push_back(std::move(o));
      }
    }
    return page.u32RegionNum != 0;
  }

 private:
  std::unique_ptr<player::DvbPageDriver> driver_;
};

// IdxsubDecode: stateless, the .idx colours, no duration limit. The decoder
// reports no position; the comparison takes it from the unit's display-area
// command, as the command does.
class Dvd1Side : public Side {
 public:
  bool Open(const Stream &s) override {
    driver_ = std::make_unique<player::IdxsubDriver>(s.dvdHeader);
    return true;
  }
  void Close() override { driver_.reset(); }
  bool Decode(const Packet &p, Frame *keep) override {
    const IdxSubInfo &out = driver_->output();
    const bool pic = driver_->Decode(p.subdec, p.pts) == 0 && out.pu8PicData != nullptr;
    outBytes = pic ? out.u32PicSize : 0;
    if (pic && keep != nullptr) {
      Pic o;
      player::SpuControl c = player::ScanSpuControl(p.subdec);
      o.x = c.has_area ? c.left : 0;
      o.y = c.has_area ? c.top : 0;
      o.w = out.s32Width;
      o.h = out.s32Height;
      o.colours = 4;
      o.px.assign(out.pu8PicData, out.pu8PicData + out.u32PicSize);
      keep->rects.push_back(std::move(o));
    }
    return pic;
  }

 private:
  std::unique_ptr<player::IdxsubDriver> driver_;
};

// IdxsubDecoder: one handle per pass, the .idx palette (none without one),
// pixels lent by the handle; position and inclusive size from the decoder.
class Dvd2Side : public Side {
 public:
  bool Open(const Stream &s) override {
    driver_ = std::make_unique<player::IdxsubDecoderDriver>(s.dvdHeader);
    return driver_->ok();
  }
  void Close() override { driver_.reset(); }
  bool Decode(const Packet &p, Frame *keep) override {
    const bool pic = player::IdxsubDecoderDriver::Output(driver_->Decode(p.subdec, p.pts));
    const IdxsubPicture &out = driver_->picture();
    outBytes = pic ? size_t(out.s32Width) * size_t(out.s32Height) : 0;
    if (pic && keep != nullptr) {
      Pic o;
      o.x = out.s32X;
      o.y = out.s32Y;
      o.w = out.s32Width;
      o.h = out.s32Height;
      o.colours = 4;
      o.px.assign(out.pu8Pixels, out.pu8Pixels + size_t(o.w) * size_t(o.h));
      keep->rects.push_back(std::move(o));
    }
    return pic;
  }

 private:
  std::unique_ptr<player::IdxsubDecoderDriver> driver_;
};

// The physical bound: one memset of the bytes the first subdec side
// delivered for the packet (learnt in the first round), into a buffer
// touched before the timing.
std::vector<double> g_memsetBytes;

class MemsetSide : public Side {
 public:
  bool Open(const Stream &s) override {
    packets_ = s.packets.data();
    double most = 1;
    for (double b : g_memsetBytes) most = std::max(most, b);
    buffer_.assign(size_t(most), 1);
    return g_memsetBytes.size() == s.packets.size();
  }
  void Close() override {}
  bool Decode(const Packet &p, Frame *) override {
    const size_t n = size_t(g_memsetBytes[size_t(&p - packets_)]);
    memset(buffer_.data(), 0, n);
    asm volatile("" : : "r"(buffer_.data()) : "memory");  // the stores are not dead
    outBytes = n;
    return n != 0;
  }

 private:
  const Packet *packets_ = nullptr;
  std::vector<uint8_t> buffer_;
};

struct SideKind {
  const char *name;
  Family family;
  std::unique_ptr<Side> (*make)();
};

template <typename T>
std::unique_ptr<Side> Make() {
  return std::make_unique<T>();
}

// subdec's entry points; the first of each family is the default side.
const SideKind kSides[] = {
    {"pgs1", Family::kPgs, Make<Pgs1Side>}, {"pgs2", Family::kPgs, Make<Pgs2Side>},
    {"dvb1", Family::kDvb, Make<Dvb1Side>}, {"dvb2", Family::kDvb, Make<Dvb2Side>},
    {"dvd1", Family::kDvd, Make<Dvd1Side>}, {"dvd2", Family::kDvd, Make<Dvd2Side>},
};

const SideKind *FindSide(const std::string &name) {
  for (const SideKind &k : kSides)
    if (name == k.name) return &k;
  return nullptr;
}

// ---------------------------------------------------------------- timing

struct Pass {
  std::vector<double> ns;     // per packet
  std::vector<double> bytes;  // per packet: picture bytes delivered
  size_t pictures = 0;
  double faults = 0;  // minor page faults per timed pass
};

// How a child times its side.
struct Method {
  int passes = 3;
  bool oneHandle = false;  // one decoder state for all passes, as a player keeps it
  bool best = false;       // a packet's best pass instead of its median one
};

double Median(std::vector<double> v);

long MinorFaults() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// One untimed warm-up pass, then m.passes timed ones, each with fresh
// decoder state unless m.oneHandle; a packet's time is its median (or best)
// over the timed passes.
bool TimedPasses(Side &side, const Stream &s, const Method &m, Pass *out) {
  // Reserved now: a vector growing during a pass would count its own faults.
  std::vector<std::vector<double>> times(s.packets.size());
  for (std::vector<double> &t : times) t.reserve(size_t(m.passes));
  out->bytes.assign(s.packets.size(), 0);
  long faults = 0;
  if (m.oneHandle && !side.Open(s)) return false;
  for (int pass = 0; pass <= m.passes; ++pass) {
    if (!m.oneHandle && !side.Open(s)) return false;
    out->pictures = 0;
    const long before = MinorFaults();
    for (size_t i = 0; i < s.packets.size(); ++i) {
      auto t0 = Clock::now();
      bool pic = side.Decode(s.packets[i], nullptr);
      auto t1 = Clock::now();
      out->pictures += pic ? 1 : 0;
      out->bytes[i] = double(side.outBytes);
      if (pass > 0) times[i].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    if (pass > 0) faults += MinorFaults() - before;
    if (!m.oneHandle) side.Close();
  }
  if (m.oneHandle) side.Close();
  out->faults = double(faults) / double(m.passes);
  out->ns.clear();
  for (const std::vector<double> &t : times)
    out->ns.push_back(m.best ? *std::min_element(t.begin(), t.end()) : Median(t));
  return true;
}

bool WriteAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool ReadAll(int fd, void *data, size_t size) {
  char *p = static_cast<char *>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Runs TimedPasses in a child process; false when the side cannot decode the
// stream or the child failed.
bool PassInChild(std::unique_ptr<Side> (*make)(), const Stream &s, const Method &m, int cpu,
                 Pass *out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    Pass pass;
    std::unique_ptr<Side> side = make();
    uint64_t ok = TimedPasses(*side, s, m, &pass) ? 1 : 0;
    uint64_t pictures = pass.pictures;
    bool sent =
        WriteAll(fd[1], &ok, sizeof ok) && WriteAll(fd[1], &pictures, sizeof pictures) &&
        (ok == 0 || (WriteAll(fd[1], &pass.faults, sizeof pass.faults) &&
                     WriteAll(fd[1], pass.ns.data(), pass.ns.size() * sizeof(double)) &&
                     WriteAll(fd[1], pass.bytes.data(), pass.bytes.size() * sizeof(double))));
    _exit(sent ? 0 : 1);
  }
  close(fd[1]);
  uint64_t ok = 0, pictures = 0;
  out->ns.assign(s.packets.size(), 0);
  out->bytes.assign(s.packets.size(), 0);
  bool got = ReadAll(fd[0], &ok, sizeof ok) && ok == 1 &&
             ReadAll(fd[0], &pictures, sizeof pictures) &&
             ReadAll(fd[0], &out->faults, sizeof out->faults) &&
             ReadAll(fd[0], out->ns.data(), out->ns.size() * sizeof(double)) &&
             ReadAll(fd[0], out->bytes.data(), out->bytes.size() * sizeof(double));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  out->pictures = size_t(pictures);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double> &v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

// A figure over the rounds: median, lowest and highest.
struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(const std::vector<double> &v) {
  Spread s;
  if (v.empty()) return s;
  s.median = Median(v);
  s.low = *std::min_element(v.begin(), v.end());
  s.high = *std::max_element(v.begin(), v.end());
  return s;
}

// What one side did over all rounds.
struct Timing {
  std::string name;
  std::vector<double> meanNs;    // per round: total time / packets
  std::vector<double> medianNs;  // per round: median over packets
  std::vector<double> faults;    // per round: minor page faults per pass
  size_t pictures = 0;
};

// Only the packets marked in @p counted count (the others are decoded all
// the same).
void AddRound(Timing &t, const Pass &p, const std::vector<char> &mask) {
  std::vector<double> counted;
  for (size_t i = 0; i < p.ns.size() && i < mask.size(); ++i)
    if (mask[i]) counted.push_back(p.ns[i]);
  t.meanNs.push_back(Mean(counted));
  t.medianNs.push_back(Median(counted));
  t.faults.push_back(p.faults);
  t.pictures = p.pictures;
}

std::vector<double> Ratios(const std::vector<double> &a, const std::vector<double> &b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
  return r;
}

// ---------------------------------------------------------------- compare

struct Comparison {
  size_t subdecPictures = 0, peerPictures = 0;
  size_t compared = 0, equal = 0;  // pictures (PGS, DVD) or regions (DVB)
  size_t differentPixels = 0;
  size_t dvdLastLinePixels = 0;
  std::vector<std::string> notes;
  bool Same() const { return subdecPictures == peerPictures && compared == equal; }
};

// Compares a peer rect with a subdec rect where they overlap on the display.
// DVB indices are compared modulo the region's palette size, since subdec
// shifts the indices of regions whose CLUTs it merges.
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

// The subdec rect that overlaps @p peer the most (the first when none does).
const Pic &BestMatch(const Pic &peer, const std::vector<Pic> &mine) {
  size_t best = 0;
  long bestArea = -1;
  for (size_t i = 0; i < mine.size(); ++i) {
    const Pic &m = mine[i];
    long w = std::min(peer.x + peer.w, m.x + m.w) - std::max(peer.x, m.x);
    long h = std::min(peer.y + peer.h, m.y + m.h) - std::max(peer.y, m.y);
    long area = w > 0 && h > 0 ? w * h : 0;
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return mine[best];
}

std::vector<Frame> Frames(Side &side, const Stream &s) {
  std::vector<Frame> frames;
  if (!side.Open(s)) return frames;
  for (const Packet &p : s.packets) {
    Frame f;
    if (side.Decode(p, &f)) frames.push_back(std::move(f));
  }
  side.Close();
  return frames;
}

void Note(Comparison &c, const std::string &text) {
  if (c.notes.size() < 8) c.notes.push_back(text);
}

std::string Geometry(const Pic &p) {
  return std::to_string(p.w) + "x" + std::to_string(p.h) + "@" + std::to_string(p.x) + "," +
         std::to_string(p.y);
}

Comparison Compare(const Stream &s, const std::vector<Frame> &a, const std::vector<Frame> &b) {
  Comparison c;
  c.subdecPictures = a.size();
  c.peerPictures = b.size();
  if (a.size() != b.size()) Note(c, "different picture counts");
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const std::string at = "picture " + std::to_string(i);
    if (a[i].rects.empty()) {
      Note(c, at + ": subdec delivered no rect");
      continue;
    }
    if (s.family == Family::kDvb) {
      // libavcodec gives one rect per region, subdec one or more pictures.
      for (const Pic &r : b[i].rects) {
        const Pic &m = BestMatch(r, a[i].rects);
        size_t outside = 0;
        ++c.compared;
        std::string first;
        if (SameRect(r, m, true, c.differentPixels, outside, &first))
          ++c.equal;
        else
          Note(c, at + " region at " + Geometry(r) + ": " + first);
        if (outside != 0)
          Note(c, at + ": " + std::to_string(outside) + " visible peer pixels outside subdec's");
      }
      continue;
    }
    if (b[i].rects.size() != a[i].rects.size()) {
      Note(c, at + ": peer has " + std::to_string(b[i].rects.size()) + " rects, subdec " +
                  std::to_string(a[i].rects.size()) + ": not compared");
      continue;
    }
    for (const Pic &r : b[i].rects) {
      const Pic &m = BestMatch(r, a[i].rects);
      ++c.compared;
      size_t outside = 0, before = c.differentPixels;
      std::string first;
      bool same = SameRect(r, m, false, c.differentPixels, outside, &first);
      if (s.family == Family::kPgs && (r.w != m.w || r.h != m.h)) same = false;
      // subdec's first-generation DVD picture is one line shorter than the
      // display area (height = bottom - top), and libavcodec crops to the
      // visible part: there only the overlap counts, the lost last line is
      // reported.
      if (s.family == Family::kDvd) {
        same = c.differentPixels == before;
        if (outside != 0) {
          c.dvdLastLinePixels += outside;
          Note(c, at + ": " + std::to_string(outside) +
                      " visible peer pixels below subdec's height (bottom - top)");
        }
      }
      if (same)
        ++c.equal;
      else
        Note(c, at + ": peer " + Geometry(r) + " subdec " + Geometry(m) + " differ" +
                    (first.empty() ? "" : ": " + first));
    }
  }
  return c;
}

// ---------------------------------------------------------------- output

std::string JsonEscape(const std::string &s) {
  std::string o;
  for (char ch : s) {
    if (ch == '"' || ch == '\\') o += '\\';
    if (static_cast<unsigned char>(ch) < 0x20) continue;
    o += ch;
  }
  return o;
}

// glibc's heap as the children see it: the defaults unless the environment
// tunes it.
std::string HeapSettings() {
  std::string tuned;
  for (char **e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "MALLOC_", 7) == 0 || strncmp(*e, "GLIBC_TUNABLES=", 15) == 0)
      tuned += std::string(tuned.empty() ? "" : " ") + *e;
  }
  return tuned.empty() ? "glibc malloc defaults" : "glibc malloc with " + tuned;
}

void PrintSpreadJson(const char *key, const Spread &s, const char *tail) {
  printf("\"%s\": {\"median\": %.4g, \"low\": %.4g, \"high\": %.4g}%s", key, s.median, s.low,
         s.high, tail);
}

int Usage(const char *me) {
  fprintf(stderr,
          "usage: %s FILE [--stream N] [--rounds N] [--passes N] [--cpu N] [--sides a,b] "
          "[--one-handle] [--best] [--memset] [--from N] [--type T] [--json] [--check]\n",
          me);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *path = nullptr;
  int rounds = 9, want = -1, cpu = -1;
  size_t from = 0;
  int segmentType = -1;
  Method method;
  bool json = false, check = false, withMemset = false;
  std::string sideList;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (a == "--passes" && i + 1 < argc) {
      method.passes = std::max(1, atoi(argv[++i]));
    } else if (a == "--one-handle") {
      method.oneHandle = true;
    } else if (a == "--best") {
      method.best = true;
    } else if (a == "--memset") {
      withMemset = true;
    } else if (a == "--type" && i + 1 < argc) {
      segmentType = int(strtol(argv[++i], nullptr, 0));
    } else if (a == "--from" && i + 1 < argc) {
      from = size_t(std::max(0, atoi(argv[++i])));
    } else if (a == "--stream" && i + 1 < argc) {
      want = atoi(argv[++i]);
    } else if (a == "--cpu" && i + 1 < argc) {
      cpu = atoi(argv[++i]);
    } else if (a == "--sides" && i + 1 < argc) {
      sideList = argv[++i];
    } else if (path == nullptr && a[0] != '-') {
      path = argv[i];
    } else {
      return Usage(argv[0]);
    }
  }
  if (path == nullptr) return Usage(argv[0]);
  av_log_set_level(AV_LOG_QUIET);
  SubdecHostSetLogLevel(0);

  Stream s;
  std::string err;
  if (!ReadStream(path, want, s, err)) {
    fprintf(stderr, "%s: %s\n", path, err.c_str());
    return 1;
  }
  std::vector<const SideKind *> sides;
  if (sideList.empty()) {
    for (const SideKind &k : kSides)
      if (k.family == s.family) {
        sides.push_back(&k);
        break;
      }
  } else {
    size_t at = 0;
    while (at <= sideList.size()) {
      size_t comma = sideList.find(',', at);
      if (comma == std::string::npos) comma = sideList.size();
      const std::string name = sideList.substr(at, comma - at);
      const SideKind *k = FindSide(name);
      if (k == nullptr || k->family != s.family) {
        fprintf(stderr, "%s: no %s side named \"%s\"\n", path, FamilyName(s.family), name.c_str());
        return 2;
      }
      sides.push_back(k);
      at = comma + 1;
    }
  }
  const char *base = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;

  // The pictures of every side against libavcodec's. Made after the timing
  // rounds, so that the children start from a heap that neither side touched.
  auto compareAll = [&]() {
    std::vector<Comparison> out;
    PeerSide peer;
    const std::vector<Frame> theirs = Frames(peer, s);
    for (const SideKind *k : sides) {
      std::unique_ptr<Side> side = k->make();
      out.push_back(Compare(s, Frames(*side, s), theirs));
    }
    return out;
  };
  if (check) {
    const std::vector<Comparison> comparisons = compareAll();
    bool all = true;
    for (size_t i = 0; i < sides.size(); ++i) {
      const Comparison &c = comparisons[i];
      all = all && c.Same() && c.compared > 0;
      printf("%s %s: %s, pictures %zu vs %zu, %s compared %zu, equal %zu\n", base, sides[i]->name,
             c.Same() && c.compared > 0 ? "same as libavcodec" : "DIFFERENT", c.subdecPictures,
             c.peerPictures, s.family == Family::kDvb ? "regions" : "pictures", c.compared,
             c.equal);
      for (const std::string &n : c.notes) printf("  note: %s\n", n.c_str());
    }
    avcodec_parameters_free(&s.par);
    return all ? 0 : 1;
  }

  // The packets the figures are taken over: from --from on, and of the
  // --type segment kind when given (PGS: one segment per packet).
  std::vector<char> mask(s.packets.size(), 0);
  size_t countedPackets = 0;
  for (size_t i = from; i < s.packets.size(); ++i) {
    const std::vector<uint8_t> &b = s.packets[i].subdec;
    mask[i] = segmentType < 0 || (!b.empty() && b[0] == segmentType);
    countedPackets += mask[i] ? 1 : 0;
  }
  Timing peerTiming, memsetTiming;
  peerTiming.name = "libavcodec";
  memsetTiming.name = "memset";
  std::vector<Timing> timings(sides.size());
  for (size_t i = 0; i < sides.size(); ++i) timings[i].name = sides[i]->name;
  auto makePeer = []() -> std::unique_ptr<Side> { return std::make_unique<PeerSide>(); };
  auto makeMemset = []() -> std::unique_ptr<Side> { return std::make_unique<MemsetSide>(); };
  for (int round = 0; round < rounds; ++round) {
    // libavcodec first in even rounds, last in odd ones; the memset bound
    // after the subdec sides, since it writes what the first of them gave.
    std::vector<int> order;  // -1: libavcodec, -2: memset, else index into sides
    if (round % 2 == 0) order.push_back(-1);
    for (size_t i = 0; i < sides.size(); ++i) order.push_back(int(i));
    if (withMemset) order.push_back(-2);
    if (round % 2 == 1) order.push_back(-1);
    for (int who : order) {
      Pass p;
      bool ok = who == -1   ? PassInChild(makePeer, s, method, cpu, &p)
                : who == -2 ? PassInChild(makeMemset, s, method, cpu, &p)
                            : PassInChild(sides[size_t(who)]->make, s, method, cpu, &p);
      if (!ok) {
        fprintf(stderr, "%s: %s cannot decode this %s stream\n", path,
                who == -1   ? "libavcodec"
                : who == -2 ? "memset"
                            : sides[size_t(who)]->name,
                FamilyName(s.family));
        return 1;
      }
      if (who == 0 && g_memsetBytes.empty()) g_memsetBytes = p.bytes;
      AddRound(who == -1 ? peerTiming : who == -2 ? memsetTiming : timings[size_t(who)], p, mask);
    }
  }

  const std::vector<Comparison> comparisons = compareAll();
  const Spread peerMean = SpreadOf(peerTiming.meanNs), peerMedian = SpreadOf(peerTiming.medianNs);
  const std::string heap = HeapSettings();
  if (json) {
    printf(
        "{\"file\": \"%s\", \"family\": \"%s\", \"peer\": \"%s\", \"packets\": %zu, "
        "\"counted\": %zu, \"rounds\": %d, \"passes\": %d, \"one_handle\": %s, \"best\": %s, "
        "\"heap\": \"%s\", \"cpu\": %d, \"process_per_side\": true,\n",
        JsonEscape(base).c_str(), FamilyName(s.family), avcodec_get_name(s.codec), s.packets.size(),
        countedPackets, rounds, method.passes, method.oneHandle ? "true" : "false",
        method.best ? "true" : "false", JsonEscape(heap).c_str(), cpu);
    printf(" \"libavcodec\": {");
    PrintSpreadJson("mean_ns", peerMean, ", ");
    PrintSpreadJson("median_ns", peerMedian, ", ");
    PrintSpreadJson("faults_per_pass", SpreadOf(peerTiming.faults), ", ");
    printf("\"pictures\": %zu},\n", peerTiming.pictures);
    if (withMemset) {
      printf(" \"memset\": {");
      PrintSpreadJson("mean_ns", SpreadOf(memsetTiming.meanNs), ", ");
      PrintSpreadJson("median_ns", SpreadOf(memsetTiming.medianNs), "},\n");
    }
    printf(" \"subdec\": [");
    for (size_t i = 0; i < sides.size(); ++i) {
      const Timing &t = timings[i];
      const Comparison &c = comparisons[i];
      printf("%s\n  {\"side\": \"%s\", ", i ? "," : "", t.name.c_str());
      PrintSpreadJson("mean_ns", SpreadOf(t.meanNs), ", ");
      PrintSpreadJson("median_ns", SpreadOf(t.medianNs), ", ");
      PrintSpreadJson("ratio_mean", SpreadOf(Ratios(t.meanNs, peerTiming.meanNs)), ", ");
      PrintSpreadJson("ratio_median", SpreadOf(Ratios(t.medianNs, peerTiming.medianNs)), ", ");
      PrintSpreadJson("faults_per_pass", SpreadOf(t.faults), ", ");
      if (withMemset)
        PrintSpreadJson("x_memset", SpreadOf(Ratios(t.meanNs, memsetTiming.meanNs)), ", ");
      printf(
          "\"pictures\": %zu, \"compare\": {\"same_count\": %s, \"compared\": %zu, \"equal\": %zu, "
          "\"different_pixels\": %zu, \"notes\": [",
          t.pictures, c.subdecPictures == c.peerPictures ? "true" : "false", c.compared, c.equal,
          c.differentPixels);
      for (size_t n = 0; n < c.notes.size(); ++n)
        printf("%s\"%s\"", n ? ", " : "", JsonEscape(c.notes[n]).c_str());
      printf("]}}");
    }
    printf("]}\n");
  } else {
    printf(
        "%s: %s, %zu packets%s, %d interleaved rounds of %d passes (%s, %s pass per packet), one "
        "process per side and round, %s%s\n",
        base, FamilyName(s.family), s.packets.size(),
        countedPackets != s.packets.size()
            ? (", " + std::to_string(countedPackets) + " counted").c_str()
            : "",
        rounds, method.passes, method.oneHandle ? "one handle" : "a handle per pass",
        method.best ? "best" : "median", heap.c_str(),
        cpu >= 0 ? (", CPU " + std::to_string(cpu)).c_str() : "");
    printf("  %-10s %24s %24s %9s %12s\n", "", "mean ns/packet (lo-hi)", "median ns/packet (lo-hi)",
           "pictures", "faults/pass");
    auto line = [](const Timing &t) {
      const Spread m = SpreadOf(t.meanNs), d = SpreadOf(t.medianNs);
      char a[64], b[64];
      snprintf(a, sizeof a, "%.0f (%.0f-%.0f)", m.median, m.low, m.high);
      snprintf(b, sizeof b, "%.0f (%.0f-%.0f)", d.median, d.low, d.high);
      printf("  %-10s %24s %24s %9zu %12.1f\n", t.name.c_str(), a, b, t.pictures,
             SpreadOf(t.faults).median);
    };
    line(peerTiming);
    for (const Timing &t : timings) line(t);
    if (withMemset) line(memsetTiming);
    for (size_t i = 0; i < sides.size(); ++i) {
      const Timing &t = timings[i];
      const Comparison &c = comparisons[i];
      const Spread rm = SpreadOf(Ratios(t.meanNs, peerTiming.meanNs));
      const Spread rd = SpreadOf(Ratios(t.medianNs, peerTiming.medianNs));
      printf("  ratio %s/libavcodec: mean %.3f (%.3f-%.3f), median %.3f (%.3f-%.3f)\n",
             t.name.c_str(), rm.median, rm.low, rm.high, rd.median, rd.low, rd.high);
      if (withMemset) {
        const Spread xm = SpreadOf(Ratios(t.meanNs, memsetTiming.meanNs));
        printf("  %s x memset of its output bytes: %.2f (%.2f-%.2f)\n", t.name.c_str(), xm.median,
               xm.low, xm.high);
      }
      printf("  %s pictures: %s (%zu vs %zu); %s compared %zu, equal %zu, different pixels %zu\n",
             t.name.c_str(), c.subdecPictures == c.peerPictures ? "same count" : "DIFFERENT COUNT",
             c.subdecPictures, c.peerPictures, s.family == Family::kDvb ? "regions" : "pictures",
             c.compared, c.equal, c.differentPixels);
      for (const std::string &n : c.notes) printf("  note: %s\n", n.c_str());
    }
  }
  avcodec_parameters_free(&s.par);
  return 0;
}
