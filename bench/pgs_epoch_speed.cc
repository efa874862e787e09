// SPDX-License-Identifier: BSD-2-Clause
// Per-packet time of the epoch PGS decoder against FFmpeg's libavcodec on
// the same packets, each side in its own process (so one's heap and
// allocation pattern cannot slow the other).
//
//   pgs_epoch_speed compare INPUT...   runs both sides of every input, prints
//                                      ns per packet and the ratio subdec/FFmpeg
//   pgs_epoch_speed side SIDE INPUT    one side: subdec (pixels lent), subdec-copy
//                                      (every picture copied into a caller buffer)
//                                      or ffmpeg; prints "ns_per_packet packets"
//
// INPUT is a file with a PGS track (.sup, .mks, .m2ts), or text:WxH (two
// lines of dialogue on a WxH video, the benchmarks' film-like stream) or
// full:WxH (a busy full-screen object).
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pgs_input.h"
#include "player/demux.h"
#include "player/driver_pgs.h"
#include "player/pgs_writer.h"
#include "subdec/default_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

extern char **environ;

namespace {

using Bytes = std::vector<uint8_t>;

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Synthetic inputs are one display set and its clear, one segment a packet,
// as libavformat's .sup reader hands them over.
bool Synthetic(const std::string &kind, std::vector<Bytes> *packets) {
  int w = 0, h = 0;
  const bool text = kind.rfind("text:", 0) == 0, full = kind.rfind("full:", 0) == 0;
  if ((!text && !full) || sscanf(kind.c_str() + 5, "%dx%d", &w, &h) != 2) return false;
  player::PgsDisplaySetLayout layout;
  const player::IndexImage img = bench::PgsBenchPicture(w, h, full, &layout);
  for (const Bytes &s : player::PgsDisplaySet(img, layout)) packets->push_back(s);
  layout.composition = 1;
  for (const Bytes &s : player::PgsClearSet(layout)) packets->push_back(s);
  return true;
}

bool Load(const std::string &input, std::vector<Bytes> *packets) {
  if (Synthetic(input, packets)) return true;
  player::Demuxed d = player::DemuxFile(input, true, nullptr);
  for (const player::Track &t : d.tracks) {
    if (t.family != player::Family::kPgs) continue;
    for (const player::Packet &p : t.packets) packets->push_back(p.data);
    return !packets->empty();
  }
  return false;
}

// One pass over the packets; returns the display sets seen (to check both
// sides decode the same stream).
struct Subdec {
  player::PgsEpochDriver driver;
  bool copy;
  std::vector<uint8_t> buffer;
  explicit Subdec(bool c) : copy(c) {}
  int Pass(const std::vector<Bytes> &packets) {
    int sets = 0;
    const PgsDisplaySet &ds = driver.display_set();
    for (const Bytes &p : packets) {
      if (!player::PgsEpochDriver::Output(driver.Decode(p, 0))) continue;
      ++sets;
      for (uint32_t i = 0; copy && i < ds.picture_count; ++i) {
        const PgsEpochPicture &pic = ds.pictures[i];
        const size_t n = size_t(pic.width) * pic.height;
        if (buffer.size() < n) buffer.resize(n);
        driver.CopyPicture(i, buffer.data(), pic.width, uint32_t(buffer.size()));
      }
    }
    return sets;
  }
};

struct Ffmpeg {
  AVCodecContext *ctx = nullptr;
  AVPacket *pkt = av_packet_alloc();
  Ffmpeg() {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_HDMV_PGS_SUBTITLE);
    ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
  }
  ~Ffmpeg() {
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  int Pass(const std::vector<Bytes> &packets) {
    int sets = 0;
    for (const Bytes &p : packets) {
      pkt->data = const_cast<uint8_t *>(p.data());
      pkt->size = int(p.size());
      AVSubtitle sub;
      int got = 0;
      if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
        ++sets;
        avsubtitle_free(&sub);
      }
    }
    return sets;
  }
};

// Best of five timed runs of at least 0.2 s each, after a warm-up pass.
template <typename Side>
int RunSide(Side &side, const std::vector<Bytes> &packets) {
  int sets = side.Pass(packets);
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    int rounds = 0;
    const double t0 = Now();
    double t = t0;
    while (t - t0 < 0.2) {
      side.Pass(packets);
      ++rounds;
      t = Now();
    }
    const double ns = (t - t0) * 1e9 / (double(rounds) * double(packets.size()));
    if (ns < best) best = ns;
  }
  printf("%.1f %zu %d\n", best, packets.size(), sets);
  return 0;
}

int Side(const std::string &side, const std::string &input) {
  SubdecHostSetLogLevel(0);
  av_log_set_level(AV_LOG_QUIET);
  std::vector<Bytes> packets;
  if (!Load(input, &packets)) {
    fprintf(stderr, "%s: no PGS packets\n", input.c_str());
    return 1;
  }
  if (side == "ffmpeg") {
    Ffmpeg f;
    return RunSide(f, packets);
  }
  if (side == "subdec" || side == "subdec-copy") {
    Subdec s(side == "subdec-copy");
    return RunSide(s, packets);
  }
  fprintf(stderr, "unknown side %s\n", side.c_str());
  return 2;
}

// Runs "self side SIDE INPUT" and reads its line.
bool Spawn(const char *self, const char *side, const std::string &input, double *ns,
           size_t *packets, int *sets) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
  posix_spawn_file_actions_addclose(&fa, fd[0]);
  const char *argv[] = {self, "side", side, input.c_str(), nullptr};
  pid_t pid;
  const int rc = posix_spawn(&pid, self, &fa, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fd[1]);
  if (rc != 0) {
    close(fd[0]);
    return false;
  }
  char line[128] = {};
  FILE *f = fdopen(fd[0], "r");
  const bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  int status = 0;
  waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         sscanf(line, "%lf %zu %d", ns, packets, sets) == 3;
}

int Compare(const char *self, int argc, char **argv) {
  printf("%-44s %8s %6s %12s %12s %12s %7s %7s\n", "input", "packets", "sets", "subdec ns",
         "+copy ns", "ffmpeg ns", "ratio", "+copy");
  for (int i = 0; i < argc; ++i) {
    double ns[3];
    size_t packets[3];
    int sets[3];
    const char *sides[3] = {"subdec", "subdec-copy", "ffmpeg"};
    bool ok = true;
    for (int s = 0; s < 3; ++s)
      ok = ok && Spawn(self, sides[s], argv[i], &ns[s], &packets[s], &sets[s]);
    std::string name = argv[i];
    if (name.size() > 44) name = "..." + name.substr(name.size() - 41);
    if (!ok) {
      printf("%-44s failed\n", name.c_str());
      continue;
    }
    printf("%-44s %8zu %6d %12.1f %12.1f %12.1f %7.3f %7.3f%s\n", name.c_str(), packets[0], sets[0],
           ns[0], ns[1], ns[2], ns[0] / ns[2], ns[1] / ns[2],
           sets[0] == sets[2] ? "" : "  (display sets differ)");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 4 && strcmp(argv[1], "side") == 0) return Side(argv[2], argv[3]);
  if (argc >= 3 && strcmp(argv[1], "compare") == 0) return Compare(argv[0], argc - 2, argv + 2);
  fprintf(stderr, "usage: %s compare INPUT... | side subdec|subdec-copy|ffmpeg INPUT\n", argv[0]);
  return 2;
}
