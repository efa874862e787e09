// SPDX-License-Identifier: BSD-2-Clause
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "bdn_writer.h"
#include "command_common.h"
#include "sup_writer.h"
#include "tools/subdec/convert_commands.h"
#include "vobsub_writer.h"

namespace conv {

namespace {

int Usage(const std::string &problem) { return UsageError("convert", problem); }
int Fail(const std::string &message) { return Failure("convert", message); }

std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int RunConvert(const tool::ParsedArgs &args) {
  ReadOptions in;
  std::string problem;
  if (!ReadCommon(args, &in, &problem)) return Usage(problem);
  in.language = args.Get("--lang");
  if (args.Has("--stream") && args.Has("--lang"))
    return Usage("--stream and --lang exclude each other");
  const std::string out = args.Get("--output");
  // -y replaces; -n is what convert does anyway: an output that exists stops it.
  const bool force = args.Has("--force");
  if (out.empty()) return Usage("needs -o OUT.sup, OUT.idx or OUT.xml");
  const size_t dot = out.rfind('.');
  const size_t slash = out.rfind('/');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string named = has_ext ? Lower(out.substr(dot)) : "";
  // --format wins over the name's extension, as ffmpeg's -f does.
  const std::string ext = args.Has("--format") ? "." + Lower(args.Get("--format")) : named;
  if (ext != ".sup" && ext != ".idx" && ext != ".sub" && ext != ".xml")
    return args.Has("--format")
               ? Usage("--format takes sup, idx or xml, not " + args.Get("--format"))
               : Usage(
                     "the output must end in .sup, .idx (with .sub) or .xml (or name its "
                     "format with -f), not " +
                     out);
  // The files are named by the output's stem (the .idx pair, BDN's PNGs);
  // a name whose extension is not the format's is the stem as a whole.
  const bool pair = ext == ".idx" || ext == ".sub";
  const bool same = named == ext || (pair && (named == ".idx" || named == ".sub"));
  const std::string stem_path = same ? out.substr(0, dot) : out;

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
  if (!ReadCaptions(in, &track, &stream, &notes, &error)) return Fail(error);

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
    const size_t last_slash = stem_path.rfind('/');
    const std::string dir =
        last_slash == std::string::npos ? "" : stem_path.substr(0, last_slash + 1);
    const std::string stem =
        last_slash == std::string::npos ? stem_path : stem_path.substr(last_slash + 1);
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
