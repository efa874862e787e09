// SPDX-License-Identifier: BSD-2-Clause
// ASS events per second against libass's ass_process_chunk, on the same
// 2,000-event script. Each side runs in a child process of its own (a fresh
// heap, so neither one's allocation pattern shapes the other's), the two
// alternating round by round. Each side's figure in a round is its best pass
// of 20 over the script; the medians of the rounds and their spread are
// printed with the ratio.
//
// The same work on both sides: an event parsed into the parser's own record
// and released again.
// subdec: StartParse of one Dialogue line (the header unchanged, recognised
// as such), then FreeDialog. A second subdec figure adds GetDialogText and
// the free of its text, what a text-only player does per event; libass has
// no counterpart (its text is laid out when rendered).
// libass: ass_process_chunk of the same event in Matroska form
// (ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text) into a
// track that has parsed the same header, and ass_flush_events at the end of
// each pass, which releases the pass's events.
//
// Usage: ass_vs_libass [ROUNDS]
//        ass_vs_libass --side subdec|flatten|libass|fill|fill_s [PASSES]
// The second form runs one side in this process, PASSES times over its
// timed loop, for a profiler (perf record, callgrind) to look at alone.
#include <ass/ass.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/ass_script.h"
#include "player/driver_ass.h"
#include "subdec/default_host.h"
#include "subdec/host.h"

namespace {

constexpr int kEvents = 2000;
constexpr int kPasses = 20;  // passes over the script per round

struct Input {
  std::string header = bench::AssHeader();
  std::vector<std::string> lines = bench::AssDialogues(kEvents);
  std::vector<std::string> chunks;
  std::vector<long long> starts, durations;
};

// "Dialogue: L,Start,End,Style,Name,ML,MR,MV,Effect,Text\r\n" into the
// Matroska block form.
std::string ChunkOf(const std::string &line, int readOrder, long long *start, long long *dur) {
  std::string body = line.substr(line.find(':') + 2);
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  std::vector<std::string> f;
  size_t at = 0;
  for (int i = 0; i < 9; ++i) {
    const size_t comma = body.find(',', at);
    f.push_back(body.substr(at, comma - at));
    at = comma + 1;
  }
  const std::string text = body.substr(at);
  auto cs = [](const std::string &t) {
    int h = 0, m = 0, s = 0, c = 0;
    sscanf(t.c_str(), "%d:%d:%d.%d", &h, &m, &s, &c);
    return ((h * 60LL + m) * 60 + s) * 1000 + c * 10;
  };
  *start = cs(f[1]);
  *dur = cs(f[2]) - *start;
  return std::to_string(readOrder) + "," + f[0] + "," + f[3] + "," + f[4] + "," + f[5] + "," +
         f[6] + "," + f[7] + "," + f[8] + "," + text;
}

// The best pass of a side, in ns per event: each pass over the script is
// timed on its own, as the other benchmarks keep each packet's best pass, so a
// pass that another program's work on the same CPU interrupted drops out.
struct Best {
  double ns = -1;
  void Pass(std::chrono::steady_clock::time_point t0) {
    const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - t0;
    const double perEvent = d.count() / kEvents;
    if (ns < 0 || perEvent < ns) ns = perEvent;
  }
};

double NsPerEventSubdecWith(const Input &in, bool flatten) {
  SubdecHostSetLogLevel(0);
  player::AssDriver driver(reinterpret_cast<const uint8_t *>(in.header.data()), in.header.size());
  if (!driver.ok()) return -1;
  // The driver releases the last call's list (and text) at the start of the
  // next call: the release is inside the timing.
  auto one = [&](const std::string &line) {
    return driver.DecodeLine(line, flatten) == 0 && driver.dialog() != nullptr &&
           (!flatten || driver.text() != nullptr);
  };
  if (!one(in.lines[0])) return -1;  // the header, parsed once
  Best best;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string &line : in.lines) {
      if (!one(line)) return -1;
    }
    best.Pass(t0);
  }
  return best.ns;
}

double NsPerEventSubdec(const Input &in) { return NsPerEventSubdecWith(in, false); }
double NsPerEventSubdecFlatten(const Input &in) { return NsPerEventSubdecWith(in, true); }

// The floor the record sets: one memset of a dialogue record per event, the
// zero fill every record gets (into a buffer touched before the timing).
double NsPerEventRecordFill(const Input &) {
  static AssDialog record;
  void *(*volatile fill)(void *, int, size_t) = memset;  // not folded away
  fill(&record, 1, sizeof record);
  Best best;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) fill(&record, 0, sizeof record);
    best.Pass(t0);
  }
  return best.ns;
}

// The same fill through the default host's memset_s, the call every record's
// fill goes through (its own store loop for blocks this large).
double NsPerEventRecordFillS(const Input &) {
  static AssDialog record;
  memset(&record, 1, sizeof record);
  Best best;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) {
      if (memset_s(&record, sizeof record, 0, sizeof record) != 0) return -1;
      asm volatile("" : : "r"(&record) : "memory");
    }
    best.Pass(t0);
  }
  return best.ns;
}

void Quiet(int, const char *, va_list, void *) {}

double NsPerEventLibass(const Input &in) {
  ASS_Library *lib = ass_library_init();
  if (lib == nullptr) return -1;
  ass_set_message_cb(lib, Quiet, nullptr);
  Best best;
  for (int pass = 0; pass < kPasses; ++pass) {
    // A new track per pass: libass drops a chunk whose ReadOrder it has seen.
    ASS_Track *track = ass_new_track(lib);
    std::string header = in.header;
    ass_process_codec_private(track, &header[0], int(header.size()));
    std::vector<std::string> chunks = in.chunks;  // libass may write into the chunk
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < chunks.size(); ++i) {
      ass_process_chunk(track, &chunks[i][0], int(chunks[i].size()), in.starts[i], in.durations[i]);
    }
    const bool all = track->n_events == kEvents;
    ass_flush_events(track);
    best.Pass(t0);
    ass_free_track(track);
    if (!all) {
      ass_library_done(lib);
      return -1;
    }
  }
  ass_library_done(lib);
  return best.ns;
}

// Runs one side in a child process; its figure comes back through a pipe.
double InChild(double (*side)(const Input &), const Input &in) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const double ns = side(in);
    const ssize_t w = write(fd[1], &ns, sizeof ns);
    _exit(w == sizeof ns ? 0 : 1);
  }
  close(fd[1]);
  double ns = -1;
  if (read(fd[0], &ns, sizeof ns) != sizeof ns) ns = -1;
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ns;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One side alone, in this process: the lowest of its timed loops.
int RunSide(const Input &in, const char *name, int passes) {
  static const struct {
    const char *name;
    double (*side)(const Input &);
  } kSides[] = {{"subdec", NsPerEventSubdec},
                {"flatten", NsPerEventSubdecFlatten},
                {"libass", NsPerEventLibass},
                {"fill", NsPerEventRecordFill},
                {"fill_s", NsPerEventRecordFillS}};
  for (const auto &s : kSides) {
    if (strcmp(s.name, name) != 0) continue;
    double best = -1;
    for (int i = 0; i < passes; ++i) {
      const double ns = s.side(in);
      if (ns < 0) return 1;
      if (best < 0 || ns < best) best = ns;
    }
    printf("%s %.1f ns/event (lowest of %d)\n", name, best, passes);
    return 0;
  }
  fprintf(stderr, "unknown side %s\n", name);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  Input in;
  for (int i = 0; i < kEvents; ++i) {
    long long s = 0, d = 0;
    in.chunks.push_back(ChunkOf(in.lines[size_t(i)], i, &s, &d));
    in.starts.push_back(s);
    in.durations.push_back(d);
  }
  if (argc > 2 && strcmp(argv[1], "--side") == 0)
    return RunSide(in, argv[2], argc > 3 ? atoi(argv[3]) : 1);
  const int rounds = argc > 1 ? atoi(argv[1]) : 11;
  std::vector<double> ours, flat, theirs, ratios, flatRatios, fills, fillsS, overFill;
  for (int r = 0; r < rounds; ++r) {
    const double m = InChild(NsPerEventRecordFill, in);
    fillsS.push_back(InChild(NsPerEventRecordFillS, in));
    double a, f, b;
    if (r % 2 == 0) {
      a = InChild(NsPerEventSubdec, in);
      f = InChild(NsPerEventSubdecFlatten, in);
      b = InChild(NsPerEventLibass, in);
    } else {
      b = InChild(NsPerEventLibass, in);
      f = InChild(NsPerEventSubdecFlatten, in);
      a = InChild(NsPerEventSubdec, in);
    }
    if (a < 0 || f < 0 || b < 0) {
      fprintf(stderr, "round %d failed (subdec %.1f, %.1f, libass %.1f)\n", r, a, f, b);
      return 1;
    }
    ours.push_back(a);
    flat.push_back(f);
    theirs.push_back(b);
    ratios.push_back(a / b);
    flatRatios.push_back(f / b);
    fills.push_back(m);
    overFill.push_back(a / m);
  }
  auto range = [](const std::vector<double> &v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
  };
  printf(
      "ASS, %d events x %d passes (best pass), %d interleaved rounds, one process per side and "
      "round, glibc default heap\n",
      kEvents, kPasses, rounds);
  printf("  subdec parse+free          %8.1f ns/event  (%.1f-%.1f)\n", Median(ours),
         range(ours).first, range(ours).second);
  printf("  libass process_chunk+flush  %8.1f ns/event  (%.1f-%.1f)\n", Median(theirs),
         range(theirs).first, range(theirs).second);
  printf("  ratio subdec/libass         %8.2fx        (%.2f-%.2f)\n", Median(ratios),
         range(ratios).first, range(ratios).second);
  printf("  memset of one record        %8.1f ns/event  (%.1f-%.1f), %zu bytes\n", Median(fills),
         range(fills).first, range(fills).second, sizeof(AssDialog));
  printf("  memset_s of one record       %8.1f ns/event  (%.1f-%.1f), the default host\n",
         Median(fillsS), range(fillsS).first, range(fillsS).second);
  printf("  subdec parse+free x memset  %8.2fx        (%.2f-%.2f)\n", Median(overFill),
         range(overFill).first, range(overFill).second);
  printf("  subdec parse+flatten+free   %8.1f ns/event  (%.1f-%.1f)\n", Median(flat),
         range(flat).first, range(flat).second);
  printf("  ratio with flatten/libass   %8.2fx        (%.2f-%.2f)\n", Median(flatRatios),
         range(flatRatios).first, range(flatRatios).second);
  return 0;
}
