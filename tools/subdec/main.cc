// SPDX-License-Identifier: BSD-2-Clause
// subdec: decodes the subtitle tracks of real files with libsubdec, as a
// player would drive it, and writes pictures, a timeline and a review page.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_help.h"
#include "cli_options.h"
#include "convert_commands.h"
#include "decoders.h"
#include "dvd_palette.h"
#include "input.h"
#include "input_check.h"
#include "log_capture.h"
#include "output_dir.h"
#include "output_writer.h"
#include "player/demux.h"
#include "player/packet_scan.h"
#include "progress.h"
#include "report.h"
#include "stop_signal.h"
#include "subdec/default_host.h"
#include "text_track.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace tool;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// -loglevel quiet silences even the failure line: the exit status says it.
Verbosity g_verbosity = Verbosity::kInfo;

// Prints at every verbosity, unlike Fail, and returns the exit status so that a caller can report
// and leave in one statement.
int Usage(const CommandDoc *command, const std::string &problem) {
  fprintf(stderr, "subdec: %s\n", problem.c_str());
  if (command)
    fprintf(stderr, "usage: subdec %s %s\n(subdec %s --help shows every option)\n", command->name,
            command->synopsis, command->name);
  else
    fputs(MainHelp().c_str(), stderr);
  return kExitUsage;
}

// Returns the status in the same way; RunInfo ignores it and goes on to its next file.
int Fail(const std::string &message) {
  if (g_verbosity != Verbosity::kQuiet) fprintf(stderr, "subdec: %s\n", message.c_str());
  return kExitFailure;
}

// This and ShowWarnings compare levels by order, so the enumerators must stay sorted from quiet to
// most talkative. The bar also needs a terminal on stderr.
bool ShowProgress() { return g_verbosity >= Verbosity::kInfo && isatty(2); }
bool ShowWarnings() { return g_verbosity >= Verbosity::kWarning; }

std::string SizeText(int w, int h) {
  return w > 0 && h > 0 ? std::to_string(w) + "x" + std::to_string(h) : "-";
}

// The empty text needs its own test, because strtol stops at its terminator as if a whole number
// had been read. "5x" fails on the "x", and a number too long for a long comes back as the largest
// or smallest one and fails the range. The value is untouched on failure.
bool ParseCount(const std::string &text, int *value) {
  char *end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// ------------------------------------------------------------------ info
bool CarriesForcedFlag(Family family) {
  // Keep this in step with ShowsForced: info prints a count for these families, and decode refuses
  // --forced-only for the others.
  return family == Family::kPgs || family == Family::kIdxsub;
}

// True when @p packet shows a forced picture (PGS forced object, DVD forced
// start display); the scan reads the packet only, no decoder runs.
bool ShowsForced(Family family, const Packet &packet) {
  if (family == Family::kPgs) return player::ScanPgsPacket(packet.data).forced;
  if (family == Family::kIdxsub) return player::ScanSpuControl(packet.data).forced;
  return false;
}

// Each file stands alone: a failure is kept in the status and the loop goes on, so one bad file
// among three still gets the other two printed, with exit status 1. Only a stop signal ends the
// loop early.
int RunInfo(const ParsedArgs &args) {
  bool json = args.Has("--json"), compact = false;
  if (args.Has("--output-format")) {
    // ffprobe's -of: "json", "json=compact=1" (or c=1), "default".
    const std::string of = args.Get("--output-format");
    // "json=compact=1" is cut to "json"; without a '=' find gives npos and substr keeps the whole
    // text.
    const std::string name = of.substr(0, of.find('='));
    if (name != "json" && name != "default")
      return Usage(FindCommand("info"), "-of takes json or default, not " + of);
    // Only the contradiction is refused; --json together with -of json is accepted.
    if (name == "default" && json) return Usage(FindCommand("info"), "--json and -of default");
    json = name == "json";
    compact = of.find("compact=1") != std::string::npos || of.find("c=1") != std::string::npos;
  }
  int status = 0;
  for (const std::string &file : args.positional) {
    std::string open_path, error, warning;
    if (!ResolveInput(file, &open_path, &error, &warning)) {
      Fail(error);
      status = kExitFailure;
      continue;
    }
    if (!warning.empty() && ShowWarnings())
      fprintf(stderr, "subdec: warning: %s\n", warning.c_str());
    player::Demuxer demuxer;
    if (!demuxer.Open(open_path, &error)) {
      Fail(error);
      status = kExitFailure;
      continue;
    }
    Progress bar(ShowProgress(), "reading");
    Packet packet;
    int first = 0;
    int64_t count = 0;
    // One counter per track, at the same index as the track in the demuxer's list.
    std::vector<int64_t> forced(demuxer.tracks().size(), 0);
    // The file is read to its end, since a forced picture can stand in its last packet.
    while (!StopRequested() && demuxer.Next(&first, &packet)) {
      // The mask is zero for every 64th packet (64, 128, 192), which keeps the bar's cost away
      // from the others.
      if ((++count & 63) == 0) bar.Update(demuxer.position(), demuxer.size(), count);
      if (first >= 0 && static_cast<size_t>(first) < forced.size() &&
          ShowsForced(demuxer.tracks()[static_cast<size_t>(first)].family, packet))
        ++forced[static_cast<size_t>(first)];
    }
    bar.Finish();
    // Counts from a half-read file would look like final ones, so nothing is printed for it; files
    // before it are already out.
    if (StopRequested()) return StopExitCode();
    const std::vector<Track> &tracks = demuxer.tracks();
    // The failure is recorded but the JSON branch still runs: a file that opened gets its
    // document, with an empty streams array. The text form skips such a file further down.
    if (tracks.empty()) {
      Fail(file + ": no subtitle stream");
      status = kExitFailure;
    }
    if (json) {
      // One document per input, as ffprobe prints for its one input.
      nlohmann::ordered_json doc;
      nlohmann::ordered_json streams = nlohmann::ordered_json::array();
      // -1 marks a family that has no forced flag, as distinct from 0, a count that found none.
      for (size_t i = 0; i < tracks.size(); ++i)
        streams.push_back(
            ProbeStreamJson(tracks[i], CarriesForcedFlag(tracks[i].family) ? forced[i] : -1));
      doc["streams"] = std::move(streams);
      doc["format"] = {{"filename", file}, {"nb_streams", tracks.size()}};
      printf("%s\n", JsonText(doc, compact ? -1 : 4).c_str());
      continue;
    }
    if (tracks.empty()) continue;
    printf("%s\n", file.c_str());
    for (size_t i = 0; i < tracks.size(); ++i) {
      const Track &t = tracks[i];
      std::string extra;
      if (t.pid >= 0) extra += "  pid " + std::to_string(t.pid);
      if (t.composition_page >= 0)
        extra += "  pages " + std::to_string(t.composition_page) + "/" +
                 std::to_string(t.ancillary_page);
      if (t.is_default) extra += "  default";
      if (t.is_forced) extra += "  forced";
      if (CarriesForcedFlag(t.family)) extra += "  forced pictures " + std::to_string(forced[i]);
      // Plain text tracks can have the unknown family too, yet decode has a path for them; only
      // the two tests together mean that nothing can read the track. RunDecode uses the same pair.
      if (t.family == Family::kUnknown && !IsPlainTextTrack(t)) extra += "  (not decodable)";
      printf(
          "  stream %d (container #%d): %s [%s]  language %s  canvas %s  video %s  "
          "packets %zu  first %s  last %s%s\n",
          t.number, t.container_stream, t.codec.c_str(), TrackFamilyName(t),
          t.language.empty() ? "-" : t.language.c_str(), SizeText(t.width, t.height).c_str(),
          SizeText(t.video_width, t.video_height).c_str(), t.packet_count,
          FormatTime(t.first_ms).c_str(), FormatTime(t.last_ms).c_str(), extra.c_str());
    }
  }
  return status;
}

// ------------------------------------------------------------------ decode
// The selected track's packets, with the progress bar over the whole job
// (the pictures are written while the file is read) and Ctrl-C.
class DemuxSource : public PacketSource {
 public:
  // Keeps plain pointers and owns none of them: the demuxer, track and bar must outlive the
  // source.
  DemuxSource(player::Demuxer *demuxer, const Track *track, Progress *bar)
      : demuxer_(demuxer), track_(track), bar_(bar) {}
  // The packet returned is the member itself, overwritten by the next call, so use it before
  // asking again. A null means the end of the track or a stop request alike; RunDecode asks
  // StopRequested afterwards to tell them apart.
  const Packet *Next() override {
    if (StopRequested() || !demuxer_->NextOf(*track_, &packet_)) return nullptr;
    ++count_;
    bar_->Update(demuxer_->position(), demuxer_->size(), count_);
    // A packet shorter than its own headers say: cut off, at the end of a
    // truncated file or inside a damaged one.
    const int64_t missing = MissingBytes(track_->family, packet_.data);
    // Set anew for each packet and left alone when null is returned, so after the loop it speaks
    // of the final packet. InputProblems relies on that.
    last_short_ = missing > 0;
    if (last_short_) {
      ++short_packets;
      missing_bytes += missing;
      short_at = demuxer_->position();
    }
    return &packet_;
  }
  int64_t short_packets = 0, missing_bytes = 0, short_at = 0;
  bool last_short() const { return last_short_; }

 private:
  player::Demuxer *demuxer_;
  const Track *track_;
  Progress *bar_;
  Packet packet_;
  int64_t count_ = 0;
  bool last_short_ = false;
};

// What is missing from the input, as one warning line each; none when whole.
std::vector<std::string> InputProblems(const std::string &open_path, const DemuxSource &source) {
  std::vector<std::string> lines;
  // This check looks at the file's size and the others at packets, so one cut file can yield both
  // lines.
  const std::string container = ContainerEndProblem(open_path);
  if (!container.empty()) lines.push_back(container);
  if (source.short_packets == 0) return lines;
  const std::string missing = std::to_string(source.missing_bytes) + " bytes missing";
  // A single short packet that is also the last one read is taken as a cut end. Anything else is
  // summed up: three packets lacking 10, 20 and 5 bytes give "3 packets shorter than their headers
  // say (35 bytes missing in all, ...".
  if (source.last_short() && source.short_packets == 1)
    lines.push_back("input ends inside a packet at " + ByteSize(source.short_at) + " (" + missing +
                    ")");
  else
    lines.push_back(
        std::to_string(source.short_packets) + " packets shorter than their headers say (" +
        missing + " in all, " +
        (source.last_short() ? "the input ends inside the last one at " : "the last at ") +
        ByteSize(source.short_at) + ")");
  return lines;
}

// Counts what the decoder made before the user's filters see it.
class Tally : public EventSink {
 public:
  explicit Tally(EventSink *next) : next_(next) {}
  // Counts come before the event is passed on, so one that the filter drops is still counted. That
  // is how RunDecode tells a track that decoded to nothing from one whose events were all filtered
  // out.
  bool Add(Event &&ev) override {
    ++events;
    // Damaged and shown are not exclusive: a damaged event that still has a picture raises both.
    if (ev.damaged) ++damaged;
    // Something decoded: a picture, or a text line, an empty one included
    // (a valid track may hold nothing but empty lines).
    if (!ev.pictures.empty() || ev.is_text) ++shown;
    if (!next_->Add(std::move(ev))) {
      // The decoder is given this sink alone, so the reason for a failure further down has to be
      // copied up before the event moves out of reach.
      error_ = next_->error();
      return false;
    }
    return true;
  }
  // The tally has no limit of its own; whether more events are wanted is up to the sink behind it.
  bool Done() const override { return next_->Done(); }
  size_t events = 0, damaged = 0, shown = 0;

 private:
  EventSink *next_;
};

void PrintLogSummary(const LogCapture &log) {
  if (log.lines() == 0) return;
  // Each captured line also enters a kind, so with at least one line the first entry exists; the
  // summary is sorted by count, which makes it the most frequent.
  std::vector<LogCapture::Kind> kinds = log.Summary();
  if (log.errors() == 0) {
    // Warnings only, which valid files cause too: one line, not a report.
    fprintf(stderr, "subdec: %zu library warning%s (most often %zu x \"%s\"); -v shows them\n",
            log.lines(), log.lines() == 1 ? "" : "s", kinds[0].count, kinds[0].example.c_str());
    return;
  }
  fprintf(stderr,
          "subdec: library messages: %zu line%s of %zu kind%s (-v shows each line, "
          "events.json has them per event)\n",
          log.lines(), log.lines() == 1 ? "" : "s", kinds.size(), kinds.size() == 1 ? "" : "s");
  // With 14 kinds, ten are listed and the last line says "... and 4 more kinds".
  constexpr size_t kShown = 10;
  for (size_t i = 0; i < kinds.size() && i < kShown; ++i)
    fprintf(stderr, "  %6zu x %s\n", kinds[i].count, kinds[i].example.c_str());
  if (kinds.size() > kShown) fprintf(stderr, "  ... and %zu more kinds\n", kinds.size() - kShown);
}

// Works in stages, each of which can return: option checks, then the input and its track, then the
// output folder, the decode itself, and tests on what came out. Commit is reached only when all of
// these have passed. Keep new option checks in the first stage, before any input is opened.
int RunDecode(const ParsedArgs &args) {
  const CommandDoc *doc = FindCommand("decode");
  if (args.positional.size() != 1)
    return Usage(doc, args.positional.empty() ? "decode needs a FILE" : "decode takes one FILE");
  const std::string file = args.positional[0];
  std::string problem;
  Replace replace = Replace::kDefault;
  if (!ReadReplace(args, &replace, &problem)) return Usage(doc, problem);
  const bool verbose = g_verbosity >= Verbosity::kVerbose;
  int stream = 0;
  // Without the option the number stays 0, which selects the first track.
  if (args.Has("--stream") && !ParseCount(args.Get("--stream"), &stream))
    return Usage(doc, "--stream needs a stream number");
  // SelectTrack lets the language win, so giving both would drop the number without a word.
  if (args.Has("--stream") && args.Has("--lang"))
    return Usage(doc, "--stream and --lang exclude each other");
  // SelectTrack reads an empty language as none given and would fall back to the stream number.
  if (args.Has("--lang") && args.Get("--lang").empty())
    return Usage(doc, "--lang needs a language code");
  EventFilterOptions filter;
  filter.forced_only = args.Has("--forced-only");
  if (args.Has("--start") && !ParseTime(args.Get("--start"), &filter.start_ms))
    return Usage(doc, std::string("--start needs a time: ") + kTimeForms);
  if (args.Has("--end") && !ParseTime(args.Get("--end"), &filter.end_ms))
    return Usage(doc, std::string("--end needs a time: ") + kTimeForms);
  // Compared only when both bounds are given; equal times are refused too, as nothing lies between
  // them.
  if (filter.start_ms != kNoTime && filter.end_ms != kNoTime && filter.end_ms <= filter.start_ms)
    return Usage(doc, "--end must come after --start");
  const std::string out_dir = args.Has("--output") ? args.Get("--output") : "subdec-out";
  if (out_dir.empty()) return Usage(doc, "--output needs a folder");
  // A bad --palette is one line: the value's forms are in it.
  uint32_t palette[16] = {0};
  // The array lives in this function and the decode context gets a pointer to it, so it must stay
  // in scope until decoding ends.
  const bool has_palette = args.Has("--palette");
  if (has_palette && !ReadPaletteOption(args.Get("--palette"), palette, &problem)) {
    // Exits with the usage status but without the synopsis that Usage would add.
    if (g_verbosity != Verbosity::kQuiet) fprintf(stderr, "subdec: %s\n", problem.c_str());
    return kExitUsage;
  }

  ColourChoice colour;
  if (!ReadColourChoice(args, &colour, &problem)) return Usage(doc, problem);

  // SUBDEC_LOG_LEVEL, when set, chooses what the library logs at all.
  const char *env_level = getenv("SUBDEC_LOG_LEVEL");
  // The variable wins over -v, and an empty one counts as unset. atoi turns text that is no number
  // into 0.
  SubdecHostSetLogLevel(env_level && *env_level ? atoi(env_level)
                        : verbose               ? SUBDEC_LOG_TRACE
                                                : SUBDEC_LOG_WARN);
  // libavformat speaks only with -v: a failure is the one line of our own.
  av_log_set_level(g_verbosity == Verbosity::kDebug ? AV_LOG_DEBUG
                   : verbose                        ? AV_LOG_WARNING
                                                    : AV_LOG_QUIET);

  std::string open_path, error, warning;
  if (!ResolveInput(file, &open_path, &error, &warning, has_palette)) return Fail(error);
  if (!warning.empty() && ShowWarnings()) fprintf(stderr, "subdec: warning: %s\n", warning.c_str());
  player::Demuxer demuxer;
  if (!demuxer.Open(open_path, &error)) return Fail(error);
  // The track belongs to the demuxer's list, so the demuxer has to live as long as the track is
  // used, through to the last message.
  const Track *track = SelectTrack(demuxer.tracks(), stream, args.Get("--lang"), file, &error);
  if (track == nullptr) return Fail(error);
  const std::string where = file + ": stream " + std::to_string(track->number);
  if (track->family == Family::kUnknown && !IsPlainTextTrack(*track))
    return Fail(where + ": unknown subtitle codec " + track->codec);
  if (filter.forced_only && !CarriesForcedFlag(track->family))
    return Fail(where + " (" + track->codec +
                ") carries no forced flag: --forced-only would "
                "keep nothing");
  if (has_palette && track->family != Family::kIdxsub)
    return Fail(where + " (" + track->codec + ") is no DVD sub-picture stream: --palette " +
                "does not apply");
  if (colour.given) {
    const std::string refused = ColourChoiceProblem(*track, args.Has("--legacy"));
    if (!refused.empty()) return Fail(where + ": " + refused);
  }

  OutputDir out;
  // Comes after every check on the input and track, so a wrong stream or an option that does not
  // fit returns before the output folder is prepared.
  if (!out.Prepare(out_dir, replace, file, &error)) return Fail(error);
  TrackSummary summary{file, track, nullptr};
  if (track->family == Family::kIdxsub)
    summary.palette = PaletteJson(*track, has_palette ? palette : nullptr);
  OutputWriter writer(&out, summary, !args.Has("--no-images"));
  if (!writer.Begin()) return Fail(writer.error());
  // The chain is built from its far end: events go from the decoder to the tally, then the filter,
  // then the writer. Each link points to the next, so the later ones must be declared first to
  // outlive it.
  EventFilter filtered(filter, &writer);
  Tally tally(&filtered);

  LogCapture capture(verbose);
  Progress bar(ShowProgress(), "decoding");
  DemuxSource source(&demuxer, track, &bar);
  DecodeContext ctx;
  ctx.log = &capture;
  ctx.source = &source;
  ctx.sink = &tally;
  // The context only borrows: log, source, sink and palette all point to locals of this function.
  ctx.legacy = args.Has("--legacy");
  ctx.palette = has_palette ? palette : nullptr;
  ctx.matrix = colour.matrix;
  ctx.range = colour.range;
  const bool ok = IsPlainTextTrack(*track) ? DecodePlainText(*track, ctx, &error)
                                           : DecodeTrack(*track, ctx, &error);
  bar.Finish();
  // Must come before the test of the result: a stop makes the source return null just as the end
  // of the track does, so the decoder may report success on half a track. Without this check that
  // half would be committed.
  if (StopRequested()) {
    out.Abandon();
    fprintf(stderr, "subdec: %s; %s left as it was\n", StopText(), out_dir.c_str());
    return StopExitCode();
  }
  if (!ok) return Fail(where + ": " + error);

  // Only at exactly this level: with -v the capture has already echoed each line, and below it the
  // user asked for less.
  if (g_verbosity == Verbosity::kInfo) PrintLogSummary(capture);
  // The three tests go from the narrowest cause to the widest. 40 events, all damaged and without
  // a picture or text, stop here; a track with nothing shown for another reason stops at the next;
  // one that showed something but left the writer empty was emptied by the options.
  if (tally.shown == 0 && tally.damaged > 0 && tally.damaged == tally.events)
    return Fail(where + ": every packet failed to decode (" + std::to_string(track->packet_count) +
                " packets, " + std::to_string(tally.events) + " events, all damaged)");
  if (tally.shown == 0)
    return Fail(where + ": no subtitle decoded (" + std::to_string(track->packet_count) +
                " packets)");
  if (writer.events() == 0)
    return Fail(where + ": no event left by --forced-only/--start/--end (of " +
                std::to_string(tally.events) + ")");
  // The writer has to finish its output before the folder is committed.
  if (!writer.End()) return Fail(writer.error());
  if (!out.Commit(&error)) return Fail(error);
  if (g_verbosity >= Verbosity::kInfo)
    fprintf(stderr, "subdec: %s (%s): %zu events, %zu pictures -> %s\n", where.c_str(),
            track->codec.c_str(), writer.events(), writer.pictures(), out_dir.c_str());
  // Input cut short and damaged events are warnings only: what could be decoded is kept and the
  // exit status stays 0.
  if (ShowWarnings()) {
    for (const std::string &line : InputProblems(open_path, source))
      fprintf(stderr, "subdec: warning: %s\n", line.c_str());
    if (tally.damaged > 0)
      fprintf(stderr, "subdec: warning: %zu of %zu events damaged (see events.json)\n",
              tally.damaged, tally.events);
  }
  return 0;
}

}  // namespace

// Help, version and the generated texts are answered before the command lookup, so they need no
// entry in the command table. All the rest goes through FindCommand and ParseArgs, then to its own
// function.
int main(int argc, char **argv) {
  if (argc < 2) return Usage(nullptr, "no command given");
  const std::string command = argv[1];
  if (command == "-h" || command == "--help") {
    // Help that was asked for goes to stdout with status 0; the same text after a mistake goes to
    // stderr through Usage.
    fputs(MainHelp().c_str(), stdout);
    return 0;
  }
  if (command == "help") {
    const CommandDoc *doc = argc > 2 ? FindCommand(argv[2]) : nullptr;
    if (argc > 2 && doc == nullptr)
      return Usage(nullptr, std::string("unknown command ") + argv[2]);
    fputs(doc ? CommandHelp(*doc).c_str() : MainHelp().c_str(), stdout);
    return 0;
  }
  if (command == "--version" || command == "-V") {
    printf("subdec %s (libsubdec %s)\n", ProgramVersion().c_str(), LibraryVersion().c_str());
    return 0;
  }
  // Made at build time into the installed man page and completion.
  if (command == "--man") {
    fputs(ManPage().c_str(), stdout);
    return 0;
  }
  if (command == "--bash-completion") {
    fputs(BashCompletion().c_str(), stdout);
    return 0;
  }
  const CommandDoc *doc = FindCommand(command);
  if (doc == nullptr) return Usage(nullptr, "unknown command " + command);
  ParsedArgs args;
  std::string error;
  // Parsing starts at index 2, past the program and command names.
  if (!ParseArgs(*doc, argc, argv, 2, &args, &error)) return Usage(doc, error);
  if (args.help) {
    fputs(CommandHelp(*doc).c_str(), stdout);
    return 0;
  }
  // Other commands do not read the verbosity here, so the global keeps its default for them.
  if (command == "info" || command == "decode") {
    std::string problem;
    // Has to be set before the command runs, since Fail, ShowProgress and ShowWarnings all read
    // the global.
    if (!ReadVerbosity(args, &g_verbosity, &problem)) return Usage(doc, problem);
  }
  // Installed before any command starts, so the loops that poll StopRequested can end in order.
  CatchStopSignals();
  // The quiet default holds for info; RunDecode sets the level again from its verbosity.
  av_log_set_level(AV_LOG_QUIET);
  if (command == "convert") return conv::RunConvert(args);
  if (command == "ocr") return conv::RunOcr(args);
  if (command == "info") {
    if (args.positional.empty()) return Usage(doc, "info needs at least one FILE");
    return RunInfo(args);
  }
  // Decode is what remains when no test above matched. A new command in the table needs its own
  // branch before this line, or it would run as decode.
  return RunDecode(args);
}
