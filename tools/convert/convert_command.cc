#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "bdn_writer.h"
#include "commands.h"
#include "input.h"
#include "sup_writer.h"
#include "vobsub_writer.h"

namespace conv {

const char kConvertUsage[] =
    "usage: subdec convert FILE -o OUT.sup|OUT.idx|OUT.xml [--stream N] [--forced-only]\n"
    "                      [--start T] [--end T] [--shift T] [--force] [--quiet] [-v]\n"
    "\n"
    "Converts a bitmap subtitle track (PGS, VobSub, DVB) into another bitmap format,\n"
    "chosen by the output's extension:\n"
    "  .sup  PGS (Blu-ray) stream; more than 256 colours are reduced\n"
    "  .idx  VobSub pair OUT.idx + OUT.sub; pictures reduced to four colours\n"
    "  .xml  BDN XML with one PNG per event beside it (OUT_0001.png ...)\n"
    "  --stream N     the subtitle stream (default: the first bitmap stream)\n"
    "  --forced-only  only forced pictures\n"
    "  --start/--end  only pictures shown in this time range (seconds or h:mm:ss)\n"
    "  --shift T      add T (may be negative) to every time\n"
    "  --force        replace output files that exist\n";

namespace {

int Usage(const std::string &problem) {
  fprintf(stderr, "subdec convert: %s\n%s", problem.c_str(), kConvertUsage);
  return 2;
}

int Fail(const std::string &message) {
  fprintf(stderr, "subdec convert: %s\n", message.c_str());
  return 1;
}

std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int RunConvert(const std::vector<std::string> &args) {
  InputOptions in;
  std::string out;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&](std::string *v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(kConvertUsage, stdout);
      return 0;
    } else if (a == "-o") {
      if (!value(&out) || out.empty()) return Usage("-o needs an output file");
    } else if (a == "--stream") {
      char *end = nullptr;
      if (!value(&v)) return Usage("--stream needs a stream number");
      const long n = strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 0 || n > 100000)
        return Usage("--stream needs a stream number");
      in.stream = static_cast<int>(n);
    } else if (a == "--start" || a == "--end") {
      int64_t ms = 0;
      if (!value(&v) || !ParseTime(v, &ms)) return Usage(a + " needs a time");
      (a == "--start" ? in.captions.start_ms : in.captions.end_ms) = ms;
    } else if (a == "--shift") {
      const bool minus = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] == '-';
      int64_t ms = 0;
      if (!value(&v) || !ParseTime(minus ? v.substr(1) : v, &ms))
        return Usage("--shift needs a time");
      in.captions.shift_ms = minus ? -ms : ms;
    } else if (a == "--forced-only") {
      in.captions.forced_only = true;
    } else if (a == "--force" || a == "-y") {
      force = true;
    } else if (a == "--quiet" || a == "-q") {
      in.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      in.verbose = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage("unknown option " + a);
    } else if (!in.file.empty()) {
      return Usage("convert takes one FILE");
    } else {
      in.file = a;
    }
  }
  if (in.file.empty()) return Usage("convert needs a FILE");
  if (out.empty()) return Usage("convert needs -o OUT.sup, OUT.idx or OUT.xml");
  const size_t dot = out.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : Lower(out.substr(dot));
  if (ext != ".sup" && ext != ".idx" && ext != ".sub" && ext != ".xml")
    return Usage("the output must end in .sup, .idx (with .sub) or .xml, not " + out);
  if (in.captions.start_ms != tool::kNoTime && in.captions.end_ms != tool::kNoTime &&
      in.captions.end_ms <= in.captions.start_ms)
    return Usage("--end must come after --start");
  const std::string stem_path = out.substr(0, dot);

  // Every file the run will write, checked before any work.
  std::vector<std::string> targets;
  if (ext == ".idx" || ext == ".sub")
    targets = {stem_path + ".idx", stem_path + ".sub"};
  else
    targets = {out};
  std::string error;
  for (const std::string &t : targets)
    if (!CheckTarget(t, force, &error)) return Fail(error);

  CaptionTrack track;
  std::vector<std::string> notes;
  int stream = 0;
  if (!LoadCaptions(in, &track, &stream, &notes, &error)) return Fail(error);

  AtomicFiles files;
  std::string summary;
  char line[256];
  if (ext == ".sup") {
    std::vector<uint8_t> data;
    SupStats stats;
    if (!WriteSup(track, &data, &stats, &error)) return Fail(error);
    if (!files.Write(out, data, &error)) return Fail(error);
    snprintf(line, sizeof line,
             "%zu captions, %d display sets, %d objects (%d split over segments), %d reduced "
             "to 256 colours, %d merged into two objects",
             track.captions.size(), stats.display_sets, stats.objects, stats.split_objects,
             stats.reduced, stats.merged);
    summary = line;
  } else if (ext == ".idx" || ext == ".sub") {
    std::vector<uint8_t> sub;
    std::string idx;
    VobsubStats stats;
    if (!WriteVobsub(track, &sub, &idx, &stats, &error)) return Fail(error);
    // The .sub first: an .idx is what readers open, so it comes last.
    if (!files.Write(stem_path + ".sub", sub, &error)) return Fail(error);
    if (!files.Write(stem_path + ".idx", idx, &error)) return Fail(error);
    snprintf(line, sizeof line,
             "%d pictures, %d reduced to four colours; colour error per channel: mean %.2f, "
             "worst picture mean %.2f, worst pixel %d",
             stats.pictures, stats.reduced, stats.mean_error, stats.worst.mean, stats.worst.max);
    summary = line;
  } else {
    const size_t slash = stem_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : stem_path.substr(0, slash + 1);
    const std::string stem = slash == std::string::npos ? stem_path : stem_path.substr(slash + 1);
    std::string xml;
    std::vector<BdnFile> pngs;
    if (!WriteBdn(track, stem, &xml, &pngs, &error)) return Fail(error);
    for (const BdnFile &png : pngs)
      if (!CheckTarget(dir + png.name, force, &error)) return Fail(error);
    for (const BdnFile &png : pngs)
      if (!files.Write(dir + png.name, png.data, &error)) return Fail(error);
    if (!files.Write(out, xml, &error)) return Fail(error);
    snprintf(line, sizeof line, "%zu events, %zu PNGs, %s fps", track.captions.size(), pngs.size(),
             RateFor(track.height).text);
    summary = line;
  }
  if (!files.Commit(&error)) return Fail(error);
  if (!in.quiet) {
    for (const std::string &n : notes) fprintf(stderr, "subdec convert: note: %s\n", n.c_str());
    fprintf(stderr, "subdec convert: %s stream %d -> %s: %s\n", in.file.c_str(), stream,
            out.c_str(), summary.c_str());
  }
  return 0;
}

}  // namespace conv
