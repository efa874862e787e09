// SPDX-License-Identifier: BSD-2-Clause
#include <cstdio>
#include <cstdlib>

#include "command_common.h"
#include "tools/subdec/cli_options.h"
#include "tools/subdec/convert_commands.h"
#include "tools/subdec/input.h"

namespace conv {

namespace {

const tool::OptionDoc kStream = {"-s, --stream", "N",
                                 "the stream as `subdec info` numbers them (default: the "
                                 "first bitmap stream)"};
const tool::OptionDoc kForcedOnly = {"--forced-only", nullptr, "only forced pictures"};
const tool::OptionDoc kStart = {
    "--start", "TIME", "only pictures shown at or after TIME (S, M:S, H:M:S, 10.5s, 500ms, 2min)"};
const tool::OptionDoc kEnd = {"--end", "TIME", "only pictures that start before TIME"};
const tool::OptionDoc kShift = {"--shift", "TIME",
                                "add TIME to every time; -TIME (or --shift=-TIME) moves "
                                "them earlier"};
const tool::OptionDoc kLegacy = {"--legacy", nullptr,
                                 "read the track with the families' first-generation entry "
                                 "points"};
const tool::OptionDoc kQuiet = {"-q, --quiet", nullptr, "print errors only"};
const tool::OptionDoc kVerbose = {"-v, --verbose", nullptr, "show the library's log lines"};
const tool::OptionDoc kHelp = {"-h, --help", nullptr, "show this help"};

}  // namespace

void AddConvertCommands(std::vector<tool::CommandDoc> *commands) {
  commands->push_back(
      {"convert",
       "FILE -o OUT.sup|OUT.idx|OUT.xml [--stream N | --lang LANG] [options]",
       "convert a bitmap subtitle track (PGS, VobSub, DVB) into another bitmap format",
       "The output's extension chooses the format. .sup: a PGS stream, every picture an epoch "
       "of its own with a window per object and a clearing display set at its end, forced "
       "flags kept; more than 256 colours are reduced with a median cut. .idx: a VobSub pair "
       "(OUT.idx and OUT.sub) with a 16-colour palette; every picture is reduced to four "
       "colours (background, body, outline, edge) and its colour error is reported. .xml: BDN "
       "XML with one PNG per event beside it (OUT_0001.png, ...), the frame rate following "
       "the canvas (25 for 576 lines, 29.97 for 480, 23.976 otherwise).\n\n"
       "Outputs are written under a temporary name and renamed when complete; an output "
       "that exists is refused unless --force.",
       {{"-o, --output", "FILE", "the output file: .sup, .idx (with .sub) or .xml"},
        kStream,
        {"-l, --lang", "LANG", "the first bitmap stream in language LANG"},
        {"-f, --format", "FORMAT",
         "sup, idx or xml: the format when the output's name does not say it"},
        tool::kOptReplace,
        tool::kOptNoReplace,
        kForcedOnly,
        kStart,
        kEnd,
        kShift,
        kLegacy,
        kQuiet,
        kVerbose,
        kHelp}});
  commands->push_back(
      {"ocr",
       "FILE -o OUT.srt [--lang LANG] [--stream N] [options]",
       "read the text of a bitmap subtitle track with Tesseract into SubRip",
       "One cue per picture with its times, its lines kept, italic lines in <i>. Each "
       "picture is flattened onto a ground that contrasts with its text, inverted when the "
       "text is light, cut into lines, scaled up when small and straightened when it leans. "
       "Pictures are read on every core at once; the cues come out in order.\n\n"
       "LANG is a Tesseract language (eng, fra, deu, ... or eng+fra; fre and fr name fra); "
       "without it the track's language is used, else eng. The data comes from Debian's "
       "tesseract-ocr-LANG packages.",
       {{"-o, --output", "FILE", "the .srt to write"},
        {"-l, --lang", "LANG", "OCR language; also picks the first stream in it"},
        kStream,
        tool::kOptReplace,
        tool::kOptNoReplace,
        kForcedOnly,
        {"--mark-forced", nullptr, "start the text of forced pictures with \"[forced] \""},
        {"--threads", "N", "pictures read at once (default: every core)"},
        kStart,
        kEnd,
        kShift,
        kLegacy,
        kQuiet,
        kVerbose,
        kHelp}});
}

bool ReadCommon(const tool::ParsedArgs &args, ReadOptions *in, std::string *problem) {
  tool::Replace replace = tool::Replace::kDefault;
  if (!tool::ReadReplace(args, &replace, problem)) return false;
  if (args.positional.size() != 1) {
    *problem = args.positional.empty() ? "needs a FILE" : "takes one FILE";
    return false;
  }
  in->file = args.positional[0];
  in->quiet = args.Has("--quiet");
  in->verbose = args.Has("--verbose");
  in->legacy = args.Has("--legacy");
  in->forced_only = args.Has("--forced-only");
  if (args.Has("--stream")) {
    char *end = nullptr;
    const std::string v = args.Get("--stream");
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || n < 0 || n > 1000000) {
      *problem = "--stream needs a stream number";
      return false;
    }
    in->stream = static_cast<int>(n);
  }
  if (args.Has("--start") && !tool::ParseTime(args.Get("--start"), &in->start_ms)) {
    *problem = std::string("--start needs a time: ") + tool::kTimeForms;
    return false;
  }
  if (args.Has("--end") && !tool::ParseTime(args.Get("--end"), &in->end_ms)) {
    *problem = std::string("--end needs a time: ") + tool::kTimeForms;
    return false;
  }
  if (in->start_ms != tool::kNoTime && in->end_ms != tool::kNoTime && in->end_ms <= in->start_ms) {
    *problem = "--end must come after --start";
    return false;
  }
  if (args.Has("--shift")) {
    std::string v = args.Get("--shift");
    const bool minus = !v.empty() && v[0] == '-';
    int64_t ms = 0;
    if (!tool::ParseTime(minus ? v.substr(1) : v, &ms)) {
      *problem =
          std::string("--shift needs a time, - before it to move earlier: ") + tool::kTimeForms;
      return false;
    }
    in->captions.shift_ms = minus ? -ms : ms;
  }
  return true;
}

int UsageError(const char *command, const std::string &problem) {
  const tool::CommandDoc *doc = tool::FindCommand(command);
  fprintf(stderr, "subdec %s: %s\n", command, problem.c_str());
  if (doc)
    fprintf(stderr, "usage: subdec %s %s\n(subdec %s --help shows every option)\n", command,
            doc->synopsis, command);
  return 2;
}

int Failure(const char *command, const std::string &message) {
  fprintf(stderr, "subdec %s: %s\n", command, message.c_str());
  return 1;
}

}  // namespace conv
