// subdec: decodes the subtitle tracks of real files with libsubdec, as a
// player would drive it, and writes pictures, a timeline and a review page.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "decoders.h"
#include "demux.h"
#include "log_capture.h"
#include "output_dir.h"
#include "progress.h"
#include "report.h"
#include "subdec/default_host.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace tool;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: subdec info FILE...\n"
    "       subdec decode FILE [--stream N] [-o DIR] [--no-images] [--quiet] [-v]\n"
    "       subdec convert FILE -o OUT.sup|OUT.idx|OUT.xml [options]  (convert --help)\n"
    "       subdec ocr FILE -o OUT.srt [--lang L] [options]           (ocr --help)\n"
    "\n"
    "info    lists every subtitle stream: number, codec, language, canvas and video\n"
    "        size, packets, first and last time\n"
    "decode  decodes one stream (the first unless --stream N) into DIR (default\n"
    "        ./subdec-out): one PNG per picture, events.json, index.html and, for\n"
    "        ASS/SSA, subtitles.srt\n"
    "  --no-images  write no PNG files\n"
    "  --quiet      no progress bar\n"
    "  -v           also show the library's trace lines\n";

int Usage(const char *problem) {
  if (problem) fprintf(stderr, "subdec: %s\n", problem);
  fputs(kUsage, stderr);
  return kExitUsage;
}

int Fail(const std::string &message) {
  fprintf(stderr, "subdec: %s\n", message.c_str());
  return kExitFailure;
}

bool ShowProgress(bool quiet) { return !quiet && isatty(2); }

std::string SizeText(int w, int h) {
  return w > 0 && h > 0 ? std::to_string(w) + "x" + std::to_string(h) : "-";
}

int RunInfo(const std::vector<std::string> &files, bool quiet) {
  int status = 0;
  for (const std::string &file : files) {
    Progress bar(ShowProgress(quiet), "reading");
    Demuxed d = DemuxFile(file, true, [&](int64_t a, int64_t b) { bar.Update(a, b); });
    bar.Finish();
    if (!d.error.empty()) {
      fprintf(stderr, "subdec: %s\n", d.error.c_str());
      status = kExitFailure;
      continue;
    }
    printf("%s\n", file.c_str());
    if (d.tracks.empty()) {
      fprintf(stderr, "subdec: %s: no subtitle stream\n", file.c_str());
      status = kExitFailure;
      continue;
    }
    for (const Track &t : d.tracks) {
      int64_t first = kNoTime, last = kNoTime;
      for (const Packet &p : t.packets) {
        if (p.pts_ms == kNoTime) continue;
        if (first == kNoTime || p.pts_ms < first) first = p.pts_ms;
        if (last == kNoTime || p.pts_ms > last) last = p.pts_ms;
      }
      std::string pages;
      if (t.composition_page >= 0)
        pages = "  pages " + std::to_string(t.composition_page) + "/" +
                std::to_string(t.ancillary_page);
      printf(
          "  stream %d (container #%d): %s [%s]  language %s  canvas %s  video %s  "
          "packets %zu  first %s  last %s%s\n",
          t.number, t.container_stream, t.codec.c_str(), FamilyName(t.family),
          t.language.empty() ? "-" : t.language.c_str(), SizeText(t.width, t.height).c_str(),
          SizeText(t.video_width, t.video_height).c_str(), t.packets.size(),
          FormatTime(first).c_str(), FormatTime(last).c_str(), pages.c_str());
    }
  }
  return status;
}

struct DecodeArgs {
  std::string file;
  int stream = 0;
  std::string out_dir = "subdec-out";
  bool images = true;
  bool quiet = false;
  bool verbose = false;
};

int RunDecode(const DecodeArgs &args) {
  SubdecHostSetLogLevel(args.verbose ? SUBDEC_LOG_TRACE : SUBDEC_LOG_WARN);
  if (!args.verbose) av_log_set_level(AV_LOG_ERROR);

  Progress read_bar(ShowProgress(args.quiet), "reading ");
  Demuxed d = DemuxFile(args.file, true, [&](int64_t a, int64_t b) { read_bar.Update(a, b); });
  read_bar.Finish();
  if (!d.error.empty()) return Fail(d.error);
  if (d.tracks.empty()) return Fail(args.file + ": no subtitle stream");
  if (args.stream < 0 || args.stream >= static_cast<int>(d.tracks.size()))
    return Fail(args.file + ": no subtitle stream " + std::to_string(args.stream) + " (it has " +
                std::to_string(d.tracks.size()) + ")");
  const Track &track = d.tracks[static_cast<size_t>(args.stream)];

  OutputDir out;
  std::string error;
  if (!out.Open(args.out_dir, &error)) return Fail(error);

  LogCapture capture(args.verbose ? SUBDEC_LOG_TRACE : SUBDEC_LOG_WARN);
  Progress bar(ShowProgress(args.quiet), "decoding");
  DecodeContext ctx;
  ctx.log = &capture;
  ctx.progress = [&](size_t a, size_t b) {
    bar.Update(static_cast<int64_t>(a), static_cast<int64_t>(b));
  };
  std::vector<Event> events;
  bool ok = false;
  switch (track.family) {
    case Family::kDvb:
      ok = DecodeDvb(track, ctx, &events, &error);
      break;
    case Family::kPgs:
      ok = DecodePgs(track, ctx, &events, &error);
      break;
    case Family::kIdxsub:
      ok = DecodeIdxsub(track, ctx, &events, &error);
      break;
    case Family::kAss:
      ok = DecodeAss(track, ctx, &events, &error);
      break;
    default:
      error = "unknown subtitle codec " + track.codec;
      break;
  }
  bar.Finish();
  if (!ok) return Fail(args.file + ": stream " + std::to_string(track.number) + ": " + error);

  int pictures = 0, damaged = 0;
  for (Event &ev : events) {
    if (ev.damaged) ++damaged;
    if (!args.images || ev.picture.width <= 0 || ev.picture.height <= 0) continue;
    char name[32];
    snprintf(name, sizeof name, "event-%05d.png", ev.number);
    if (!out.WritePicture(name, ev.picture, &error)) return Fail(error);
    ev.png = name;
    ++pictures;
  }
  TrackSummary summary{args.file, &track};
  if (track.family == Family::kAss && !out.WriteText("subtitles.srt", Srt(events), &error))
    return Fail(error);
  // The index files come last: their presence means the folder is complete.
  if (!out.WriteText("events.json", EventsJson(summary, events), &error)) return Fail(error);
  if (!out.WriteText("index.html", IndexHtml(summary, events), &error)) return Fail(error);
  if (!args.quiet)
    fprintf(stderr, "subdec: %s stream %d (%s): %zu events, %d pictures, %d damaged -> %s\n",
            args.file.c_str(), track.number, track.codec.c_str(), events.size(), pictures, damaged,
            out.dir().c_str());
  return 0;
}

bool ParseInt(const char *text, int *value) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage(nullptr);
  std::string command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    fputs(kUsage, stdout);
    return 0;
  }
  av_log_set_level(AV_LOG_ERROR);
  if (command == "info") {
    std::vector<std::string> files;
    bool quiet = false;
    for (int i = 2; i < argc; ++i) {
      if (strcmp(argv[i], "--quiet") == 0)
        quiet = true;
      else if (argv[i][0] == '-' && argv[i][1] != '\0')
        return Usage("unknown option for info");
      else
        files.push_back(argv[i]);
    }
    if (files.empty()) return Usage("info needs at least one FILE");
    return RunInfo(files, quiet);
  }
  if (command == "decode") {
    DecodeArgs args;
    bool have_file = false;
    for (int i = 2; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--stream" || a == "-o") {
        if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
        const char *value = argv[++i];
        if (a == "-o") {
          if (*value == '\0') return Usage("-o needs a folder");
          args.out_dir = value;
        } else if (!ParseInt(value, &args.stream)) {
          return Usage("--stream needs a stream number");
        }
      } else if (a == "--no-images") {
        args.images = false;
      } else if (a == "--quiet") {
        args.quiet = true;
      } else if (a == "-v" || a == "--verbose") {
        args.verbose = true;
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return Usage(("unknown option " + a).c_str());
      } else if (have_file) {
        return Usage("decode takes one FILE");
      } else {
        args.file = a;
        have_file = true;
      }
    }
    if (!have_file) return Usage("decode needs a FILE");
    return RunDecode(args);
  }
  if (command == "convert" || command == "ocr") {
    const std::vector<std::string> rest(argv + 2, argv + argc);
    return command == "convert" ? conv::RunConvert(rest) : conv::RunOcr(rest);
  }
  return Usage(("unknown command " + command).c_str());
}
