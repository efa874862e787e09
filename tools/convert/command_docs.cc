// SPDX-License-Identifier: BSD-2-Clause
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "command_common.h"
#include "tools/subdec/cli_options.h"
#include "tools/subdec/convert_commands.h"
#include "tools/subdec/dvd_palette.h"
#include "tools/subdec/input.h"
#include "tools/subdec/stop_signal.h"

namespace conv {

namespace {

// Holds the help entries of convert and ocr and the argument reading and error lines the two
// share. AddConvertCommands appends the entries; UsageError asks FindCommand for one by name to
// print its synopsis. ReadCommon, OutputLanguage and ThreadCount turn parsed arguments into
// values, and on a bad one return false with a one-line problem meant for UsageError. Failure and
// Stopped end a run that got past its arguments. The exit codes are 2 for usage, 1 for a failure
// and the signal's own code after a stop.
constexpr int kDefaultThreadCap = 8;

const tool::OptionDoc kStream = {"-s, --stream", "N",
                                 "the stream as `subdec info` numbers them (default: the "
                                 "first bitmap stream)"};
// A nullptr in the second place marks an option without a value; the others give the placeholder
// for their value there, such as N or TIME.
const tool::OptionDoc kForcedOnly = {"--forced-only", nullptr, "only forced pictures"};
const tool::OptionDoc kStart = {
    "--start", "TIME", "only pictures shown at or after TIME (S, M:S, H:M:S, 10.5s, 500ms, 2min)"};
// The end is exclusive: with --end 20 a picture starting at exactly 20 s is left out. ReadCommon
// refuses an end that is not later than the start.
const tool::OptionDoc kEnd = {"--end", "TIME", "only pictures that start before TIME"};
const tool::OptionDoc kShift = {"--shift", "TIME",
                                "add TIME to every time; -TIME (or --shift=-TIME) moves "
                                "them earlier"};
const tool::OptionDoc kLegacy = {"--legacy", nullptr,
                                 "read the track with the families' first-generation entry "
                                 "points"};
const tool::OptionDoc kPalette = {"--palette", "FILE|LIST",
                                  "DVD input: its 16 colours from an .idx, a DVD VTS IFO or 16 "
                                  "RRGGBB separated by commas"};
const tool::OptionDoc kHelp = {"-h, --help", nullptr, "show this help"};

}  // namespace

// Appends to the caller's list and leaves what it already holds. An entry gives name, synopsis,
// summary, long text and options, in that order. The option constants above go into both lists, so
// editing one changes the help of both commands. Numbers inside the texts are plain strings:
// raising kDefaultThreadCap, for one, leaves "at most 8" in the ocr entry as it is.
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
       "XML with one PNG per event beside it (OUT_0001.png, ...), the frame rate the PGS "
       "source gives (its video descriptor), else following the canvas (25 for 576 lines, "
       "29.97 for 480, 23.976 otherwise), unless --fps.\n\n"
       "FILE may also be BDN XML with its PNGs (as authoring tools and subtitle editors "
       "exchange them): its events become a .sup or an .idx/.sub pair.\n\n"
       "The track is converted as it is read: memory stays the same whatever its length. A "
       "picture sent again unchanged within 200 ms is one caption shown longer. A .sup gets "
       "a Blu-ray video size (1920x1080, 1440x1080, 1280x720, 720x576, 720x480, 3840x2160): "
       "another canvas becomes the nearest of them, said in a note. -o - writes the .sup to "
       "standard output.\n\n"
       "Outputs are written under a temporary name and renamed when complete; an output "
       "that exists is refused unless --force. SIGINT, SIGTERM or SIGHUP stop the run, remove "
       "what it had begun and leave an earlier output as it was (exit 130, 143, 129).",
       {{"-o, --output", "FILE",
         "the output file: .sup, .idx (with .sub) or .xml; - for a .sup on standard output"},
        kStream,
        {"-l, --lang", "LANG", "the stream in language LANG (refused when there is none)"},
        {"--language", "CODE",
         "the output track's language (.idx id, BDN Language; default: the source's, und "
         "when unknown)"},
        {"--fps", "RATE", "BDN frame rate: 23.976, 24, 25, 29.97, 50 or 59.94"},
        {"-f, --format", "FORMAT",
         "sup, idx or xml: the format when the output's name does not say it"},
        tool::kOptReplace,
        tool::kOptNoReplace,
        kForcedOnly,
        kStart,
        kEnd,
        kShift,
        kLegacy,
        kPalette,
        tool::kOptMatrix,
        tool::kOptRange,
        tool::kOptQuiet,
        tool::kOptVerbose,
        tool::kOptLogLevel,
        kHelp}});
  commands->push_back(
      {"ocr",
       "FILE -o OUT.srt [--lang LANG] [--stream N] [options]",
       "read the text of a bitmap subtitle track with Tesseract into SubRip",
       "One cue per picture with its times, its lines kept, italic lines in <i>. Each "
       "picture is flattened onto a ground that contrasts with its text, inverted when the "
       "text is light, cut into lines, scaled up when small and straightened when it leans. "
       "Pictures are read on every CPU the process may use at once, a few at a time each; the "
       "cues come out in order as the track is read. A picture whose text repeats the cue "
       "before within 200 ms (a page sent again) makes that cue longer.\n\n"
       "The OCR language is --ocr-lang, else the stream's (--lang or its tag), else eng: a "
       "Tesseract language (eng, fra, deu, ... or eng+fra; fre and fr name fra). The data "
       "comes from Debian's tesseract-ocr-LANG packages. SIGINT, SIGTERM or SIGHUP stop the "
       "run and remove what it had begun (exit 130, 143, 129).",
       {{"-o, --output", "FILE", "the .srt to write; - for standard output"},
        {"-l, --lang", "LANG", "the stream in language LANG (refused when there is none)"},
        {"--ocr-lang", "LANG", "the OCR language (default: the stream's, else eng)"},
        kStream,
        tool::kOptReplace,
        tool::kOptNoReplace,
        kForcedOnly,
        {"--mark-forced", nullptr, "start the text of forced pictures with \"[forced] \""},
        {"--threads", "N",
         "pictures read at once (default: the CPUs the process may run on, at most 8)"},
        kStart,
        kEnd,
        kShift,
        kLegacy,
        kPalette,
        tool::kOptMatrix,
        tool::kOptRange,
        tool::kOptQuiet,
        tool::kOptVerbose,
        tool::kOptLogLevel,
        kHelp}});
}

// Stops at the first problem, so after false *in may be half filled and only *problem is of use.
// Options such as --stream, --start, --end and --shift leave their fields as the caller had them
// when not given, while the flags are written on each call. --lang is not read here: RunConvert
// does that itself.
bool ReadCommon(const tool::ParsedArgs &args, ReadOptions *in, std::string *problem) {
  tool::Replace replace = tool::Replace::kDefault;
  // Called for its check alone: the value read stays in this function, and RunConvert looks at
  // --force itself.
  if (!tool::ReadReplace(args, &replace, problem)) return false;
  if (args.positional.size() != 1) {
    *problem = args.positional.empty() ? "needs a FILE" : "takes one FILE";
    return false;
  }
  in->file = args.positional[0];
  // -loglevel as in decode: warning and below drop the progress bar and the
  // summary, verbose and debug show the library's lines.
  tool::Verbosity verbosity = tool::Verbosity::kInfo;
  if (!tool::ReadVerbosity(args, &verbosity, problem)) return false;
  // Both comparisons rely on the Verbosity values rising from silent to talkative. At the default,
  // kInfo, neither flag is set.
  in->quiet = verbosity <= tool::Verbosity::kWarning;
  in->verbose = verbosity >= tool::Verbosity::kVerbose;
  in->legacy = args.Has("--legacy");
  in->forced_only = args.Has("--forced-only");
  in->has_palette = args.Has("--palette");
  // The palette is parsed only when the option is present; has_palette is what tells a given
  // palette from the array's initial content.
  if (in->has_palette && !tool::ReadPaletteOption(args.Get("--palette"), in->palette, problem))
    return false;
  if (!tool::ReadColourChoice(args, &in->colour, problem)) return false;
  if (args.Has("--stream")) {
    char *end = nullptr;
    // A named copy, because end points into its characters and is read after strtol returns.
    const std::string v = args.Get("--stream");
    const long n = strtol(v.c_str(), &end, 10);
    // An empty value has to be caught by itself, since strtol would give 0 with end at the
    // terminator. "12x" fails because end stops at the x. A number too large for long comes back
    // as LONG_MAX and fails the upper bound, which also keeps the cast to int below within range.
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
  // Compared only when both were given, kNoTime standing for a missing one. Equal times are
  // refused too, as nothing can start at or after 10 s and also before 10 s.
  if (in->start_ms != tool::kNoTime && in->end_ms != tool::kNoTime && in->end_ms <= in->start_ms) {
    *problem = "--end must come after --start";
    return false;
  }
  if (args.Has("--shift")) {
    std::string v = args.Get("--shift");
    // The sign is taken off here and put back on the result, so ParseTime gets the bare time:
    // "-1.5s" is parsed as "1.5s", 1500 ms, and stored as -1500.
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
  // The usage lines are left out when no entry has this name; the problem itself is printed either
  // way.
  if (doc)
    fprintf(stderr, "usage: subdec %s %s\n(subdec %s --help shows every option)\n", command,
            doc->synopsis, command);
  return 2;
}

int Failure(const char *command, const std::string &message) {
  fprintf(stderr, "subdec %s: %s\n", command, message.c_str());
  return 1;
}

// The parameters come in the opposite order to Failure's. With two C strings, as in RunConvert's
// last call, swapped arguments would still compile and print the wrong way round. A pending stop
// signal wins over the message, since the failed read may be no more than its consequence.
int Stopped(const std::string &message, const char *command) {
  if (!tool::StopRequested()) return Failure(command, message);
  fprintf(stderr, "subdec %s: %s; nothing written\n", command, tool::StopText());
  return tool::StopExitCode();
}

// Clears *code first, so empty with a true result means the option was absent and the writer's own
// choice stands. The code is passed on in the case it was typed: "ENG" stays "ENG".
bool OutputLanguage(const tool::ParsedArgs &args, std::string *code, std::string *problem) {
  code->clear();
  if (!args.Has("--language")) return true;
  const std::string v = args.Get("--language");
  bool ok = v.size() == 2 || v.size() == 3;
  // Compares against ASCII ranges, so the locale has no say and the bytes of an accented letter
  // fail. "e1" has a valid length but is refused here.
  for (char c : v) ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  if (!ok) {
    *problem = "--language needs a two- or three-letter code (en, eng, fra, und), not '" + v + "'";
    return false;
  }
  *code = v;
  return true;
}

// A count given with --threads is taken as it is, up to 1024; the cap applies to the default only.
// On a machine with 32 usable CPUs, --threads 32 gives 32 and no option gives 8.
bool ThreadCount(const tool::ParsedArgs &args, int *threads, std::string *problem) {
  if (args.Has("--threads")) {
    char *end = nullptr;
    const std::string v = args.Get("--threads");
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || n < 1 || n > 1024) {
      *problem = "--threads needs a count";
      return false;
    }
    *threads = static_cast<int>(n);
    return true;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  *threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  // Reached with 0 when the affinity call failed, for instance because the kernel's mask is larger
  // than cpu_set_t. hardware_concurrency may itself return 0 for unknown, hence the floor of one
  // thread.
  if (*threads <= 0) *threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Each engine holds about 14 MB of language data; past eight the reading
  // of the track, not the recognition, sets the pace.
  *threads = std::min(*threads, kDefaultThreadCap);
  return true;
}

}  // namespace conv
