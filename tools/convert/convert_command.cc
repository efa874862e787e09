// SPDX-License-Identifier: BSD-2-Clause
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "bdn_writer.h"
#include "command_common.h"
#include "sup_writer.h"
#include "tools/subdec/convert_commands.h"
#include "tools/subdec/stop_signal.h"
#include "vobsub_writer.h"

namespace conv {

namespace {

// Converts a bitmap subtitle track into a .sup, an .idx/.sub pair or BDN XML with PNGs. RunConvert
// checks the arguments and the target names, then builds the sink for the chosen format and gives
// it to StreamCaptions, which feeds it the captions. Sink and reader share one CaptionTrack,
// filled in while the track is read, and all output goes through one AtomicFiles. Commit comes
// last, after the files are finished and the stop signal has been looked at, so an earlier error
// returns without committing anything.
int Usage(const std::string &problem) { return UsageError("convert", problem); }
int Fail(const std::string &message) { return Failure("convert", message); }

// Changes ASCII letters only, whatever the locale. It is applied to the extension and the --format
// value, never to the path, so "Movie.SUP" selects .sup and keeps its name.
std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Each caption goes to the writer as soon as it is made, and the writer's
// bytes to the file: nothing of the track piles up but a few fields per
// picture.
class SupOut : public CaptionSink {
 public:
  // Keeps the pointers without owning them: info, files and f must outlive the sink. The track
  // description may still be incomplete at this point, as it is filled in during the reading.
  SupOut(const CaptionTrack *info, AtomicFiles *files, FILE *f)
      : writer(info), files_(files), f_(f) {}
  bool Take(Caption &&c) override {
    bytes_.clear();
    // Put runs only if the writer accepted the caption. Either one leaves its reason in error_,
    // and the false result stops the reading.
    return writer.Add(c, &bytes_, &error_) && files_->Put(f_, bytes_, &error_);
  }
  SupWriter writer;

 private:
  AtomicFiles *files_;
  FILE *f_;
  std::vector<uint8_t> bytes_;
};

// Differs from SupOut in keeping count of the bytes written, because the writer needs to know
// where in the .sub each picture begins.
class VobsubOut : public CaptionSink {
 public:
  VobsubOut(const CaptionTrack *info, AtomicFiles *files, FILE *f)
      : writer(info), files_(files), f_(f) {}
  bool Take(Caption &&c) override {
    bytes_.clear();
    if (!writer.Add(c, &bytes_, size_, &error_) || !files_->Put(f_, bytes_, &error_)) return false;
    // Counted only after Put succeeded, so size_ is the offset of the next picture: after chunks
    // of 4096 and 2048 bytes the third Add is given 6144.
    size_ += bytes_.size();
    return true;
  }
  VobsubWriter writer;

 private:
  AtomicFiles *files_;
  FILE *f_;
  std::vector<uint8_t> bytes_;
  uint64_t size_ = 0;
};

class BdnOut : public CaptionSink {
 public:
  BdnOut(const CaptionTrack *info, const std::string &dir, const std::string &stem,
         const FrameRate *rate, bool force, AtomicFiles *files)
      : writer(info, stem, rate), dir_(dir), force_(force), files_(files) {}
  bool Take(Caption &&c) override {
    BdnFile png;
    // A PNG's name is known only once the writer has made it, so its target is checked here and
    // not with the others before the run. An existing PNG can therefore stop a conversion halfway.
    return writer.Add(c, &png, &error_) && CheckTarget(dir_ + png.name, force_, &error_) &&
           files_->Write(dir_ + png.name, png.data, &error_);
  }
  BdnWriter writer;

 private:
  std::string dir_;
  bool force_;
  AtomicFiles *files_;
};

}  // namespace

// Returns the exit code. Everything that can be refused from the arguments alone comes before the
// first file is started, so a usage error leaves the disk untouched.
int RunConvert(const tool::ParsedArgs &args) {
  ReadOptions in;
  std::string problem;
  if (!ReadCommon(args, &in, &problem)) return Usage(problem);
  in.language = args.Get("--lang");
  if (args.Has("--lang") && in.language.empty()) return Usage("--lang needs a language");
  if (args.Has("--stream") && args.Has("--lang"))
    return Usage("--stream and --lang exclude each other");
  const std::string out = args.Get("--output");
  // -y replaces; -n is what convert does anyway: an output that exists stops it.
  const bool force = args.Has("--force");
  if (out.empty()) return Usage("needs -o OUT.sup, OUT.idx or OUT.xml (or -o - for a .sup)");
  const size_t dot = out.rfind('.');
  const size_t slash = out.rfind('/');
  // A dot before the last slash belongs to a directory: in "v1.2/movie" the dot is at 2 and the
  // slash at 4, so the name has no extension.
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string named = out == "-" ? ".sup" : has_ext ? Lower(out.substr(dot)) : "";
  // --format wins over the name's extension, as ffmpeg's -f does.
  const std::string ext = args.Has("--format") ? "." + Lower(args.Get("--format")) : named;
  if (ext != ".sup" && ext != ".idx" && ext != ".sub" && ext != ".xml")
    return args.Has("--format")
               ? Usage("--format takes sup, idx or xml, not " + args.Get("--format"))
               : Usage(
                     "the output must end in .sup, .idx (with .sub) or .xml (or name its "
                     "format with -f), not " +
                     out);
  if (out == "-" && ext != ".sup") return Usage("-o - (standard output) is for a .sup only");
  // The files are named by the output's stem (the .idx pair, BDN's PNGs);
  // a name whose extension is not the format's is the stem as a whole.
  const bool pair = ext == ".idx" || ext == ".sub";
  // Decides whether the extension is cut off. "movie.sub" with -f idx gives the stem "movie", as
  // either half may name the pair; "movie.v2" with -f idx stays whole and gives movie.v2.idx and
  // movie.v2.sub.
  const bool same = out != "-" && (named == ext || (pair && (named == ".idx" || named == ".sub")));
  const std::string stem_path = same ? out.substr(0, dot) : out;
  FrameRate fps;
  const bool has_fps = args.Has("--fps");
  if (has_fps && !ParseFrameRate(args.Get("--fps"), &fps))
    return Usage("--fps takes 23.976, 24, 25, 29.97, 50 or 59.94, not " + args.Get("--fps"));
  if (has_fps && ext != ".xml") return Usage("--fps is for BDN XML output (.xml)");
  std::string language;
  if (!OutputLanguage(args, &language, &problem)) return Usage(problem);

  // Every file the run will write, checked before any work.
  std::vector<std::string> targets;
  if (ext == ".idx" || ext == ".sub")
    targets = {stem_path + ".idx", stem_path + ".sub"};
  else
    targets = {out};
  std::string error;
  for (const std::string &t : targets)
    if (!CheckTarget(t, force, &error)) return Fail(error);

  CaptionTrack info;
  std::vector<std::string> notes;
  int stream = 0;
  AtomicFiles files;
  std::string summary;
  char line[320];
  if (ext == ".sup") {
    FILE *f = files.Start(out, &error);
    if (f == nullptr) return Fail(error);
    SupOut sink(&info, &files, f);
    if (!StreamCaptions(in, &sink, &info, &stream, &notes, &error))
      return Stopped(error, "convert");
    if (!files.Close(f, &error)) return Fail(error);
    const SupStats &stats = sink.writer.stats();
    if (sink.writer.resized())
      notes.push_back("the canvas " + std::to_string(sink.writer.canvas_width()) + "x" +
                      std::to_string(sink.writer.canvas_height()) +
                      " is not a Blu-ray video size: written as " +
                      std::to_string(sink.writer.video_width()) + "x" +
                      std::to_string(sink.writer.video_height()));
    // Each caption makes two display sets, one that shows it and one that clears it, so half their
    // number is the caption count.
    snprintf(line, sizeof line,
             "%d captions, %d display sets, %d objects (%d split over segments), %d reduced "
             "to 256 colours, %d merged into two objects",
             stats.display_sets / 2, stats.display_sets, stats.objects, stats.split_objects,
             stats.reduced, stats.merged);
    summary = line;
  } else if (ext == ".idx" || ext == ".sub") {
    FILE *sub = files.Start(stem_path + ".sub", &error);
    if (sub == nullptr) return Fail(error);
    VobsubOut sink(&info, &files, sub);
    sink.writer.set_language(language);
    if (!StreamCaptions(in, &sink, &info, &stream, &notes, &error))
      return Stopped(error, "convert");
    std::vector<SubPatch> patches;
    std::string idx;
    // Finish must follow the last caption: it yields the .idx text and the values to be set at
    // earlier places in the .sub. The patches need the file still open, so they go in before
    // Close.
    sink.writer.Finish(&patches, &idx);
    for (const SubPatch &p : patches)
      if (!files.Patch(sub, p.at, p.value, &error)) return Fail(error);
    // The .sub first: an .idx is what readers open, so it comes last.
    if (!files.Close(sub, &error)) return Fail(error);
    if (!files.Write(stem_path + ".idx", idx, &error)) return Fail(error);
    const VobsubStats &stats = sink.writer.stats();
    snprintf(line, sizeof line,
             "%d pictures, %d reduced to four colours; colour error per channel: mean %.2f, "
             "worst picture mean %.2f, worst pixel %d; %d colours into the 16-entry palette "
             "(farthest moved %d)",
             stats.pictures, stats.reduced, stats.mean_error, stats.worst.mean, stats.worst.max,
             stats.palette_colours, stats.palette_worst);
    summary = line;
  } else {
    // dir keeps its trailing slash because BdnOut joins it directly to the PNG's name:
    // "out/movie.xml" gives "out/" and "movie", while "movie.xml" gives an empty dir.
    const size_t last_slash = stem_path.rfind('/');
    const std::string dir =
        last_slash == std::string::npos ? "" : stem_path.substr(0, last_slash + 1);
    const std::string stem =
        last_slash == std::string::npos ? stem_path : stem_path.substr(last_slash + 1);
    // A null rate tells the writer that --fps was not given and leaves the choice to it.
    BdnOut sink(&info, dir, stem, has_fps ? &fps : nullptr, force, &files);
    sink.writer.set_language(language);
    if (!StreamCaptions(in, &sink, &info, &stream, &notes, &error))
      return Stopped(error, "convert");
    const std::string xml = sink.writer.Finish();
    if (!files.Write(out, xml, &error)) return Fail(error);
    const FrameRate &rate = sink.writer.rate();
    snprintf(line, sizeof line, "%zu events, %zu PNGs, %s fps (%s)", sink.writer.events(),
             sink.writer.events(), rate.text,
             has_fps              ? "--fps"
             : info.height == 576 ? "576 lines"
             : info.height == 480 ? "480 lines"
                                  : "the default; --fps sets another");
    summary = line;
  }
  // Catches a signal that came after the last caption was read, while leaving without a commit is
  // still possible.
  if (tool::StopRequested()) return Stopped(tool::StopText(), "convert");
  if (!files.Commit(&error)) return Fail(error);
  // Notes and summary go to stderr, since standard output may be carrying the .sup itself.
  if (!in.quiet) {
    for (const std::string &n : notes) fprintf(stderr, "subdec convert: note: %s\n", n.c_str());
    fprintf(stderr, "subdec convert: %s stream %d -> %s: %s\n", in.file.c_str(), stream,
            out == "-" ? "standard output" : out.c_str(), summary.c_str());
  }
  return 0;
}

}  // namespace conv
