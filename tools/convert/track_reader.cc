// SPDX-License-Identifier: BSD-2-Clause
#include "track_reader.h"

#include <unistd.h>

#include "bdn_reader.h"
#include "player/demux.h"
#include "subdec/default_host.h"
#include "tools/subdec/decoders.h"
#include "tools/subdec/event_sink.h"
#include "tools/subdec/input.h"
#include "tools/subdec/log_capture.h"
#include "tools/subdec/progress.h"
#include "tools/subdec/stop_signal.h"

extern "C" {
#include <libavutil/log.h>
}

namespace conv {

namespace {

// Turns one subtitle stream of a file into cropped, timed captions and hands them to a sink one by
// one. A BDN XML file is read picture by picture. For other input the decoder pulls packets from
// Source and pushes events through the time and forced filter into Crop, which feeds the
// CaptionBuilder and through it the sink. A stop request is polled as packets or pictures are
// fetched and makes the whole call fail. ReadCaptions is the same run with a sink that collects.
bool IsBitmap(tool::Family f) {
  return f == tool::Family::kDvb || f == tool::Family::kPgs || f == tool::Family::kIdxsub;
}

// Lends out the same packet_ on each call, so a packet is good only until the following Next().
class Source : public tool::PacketSource {
 public:
  Source(player::Demuxer *demuxer, const tool::Track *track, tool::Progress *bar)
      : demuxer_(demuxer), track_(track), bar_(bar) {}
  const tool::Packet *Next() override {
    // To the decoder a stop request looks like the end of the input, so StreamCaptions asks
    // StopRequested again afterwards to tell the two apart.
    if (tool::StopRequested() || !demuxer_->NextOf(*track_, &packet_)) return nullptr;
    bar_->Update(demuxer_->position(), demuxer_->size(), ++count_);
    return &packet_;
  }

 private:
  player::Demuxer *demuxer_;
  const tool::Track *track_;
  tool::Progress *bar_;
  tool::Packet packet_;
  int64_t count_ = 0;
};

// Each event cropped and passed on to the caption builder: a picture lives
// only until the writer is done with it.
class Crop : public tool::EventSink {
 public:
  explicit Crop(CaptionBuilder *builder) : builder_(builder) {}
  bool Add(tool::Event &&ev) override {
    ++events;
    if (ev.damaged) ++damaged;
    CropEvent(&ev);
    ev.log.clear();
    // The text here is a fallback: StreamCaptions reports the sink's own error first when there is
    // one.
    if (!builder_->Add(ev)) {
      error_ = "stopped";
      return false;
    }
    return true;
  }
  int events = 0, damaged = 0;

 private:
  CaptionBuilder *builder_;
};

}  // namespace

bool ProgressWanted(bool quiet) { return !quiet && isatty(2); }

namespace {

bool IsBdn(const std::string &file) {
  // size() is unsigned: for a shorter name the subtraction below would wrap and substr would
  // throw.
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".xml";
}

// BDN XML with its PNGs: the events as captions, one PNG in memory at a time.
bool StreamBdn(const ReadOptions &options, CaptionSink *sink, CaptionTrack *out,
               std::string *error) {
  BdnInput bdn;
  if (!ReadBdnXml(options.file, &bdn, error)) return false;
  *out = CaptionTrack();
  out->width = bdn.width;
  out->height = bdn.height;
  out->language = bdn.language == "und" ? "" : bdn.language;
  int handed = 0;
  for (const BdnEvent &e : bdn.events) {
    if (tool::StopRequested()) {
      *error = tool::StopText();
      return false;
    }
    if (options.forced_only && !e.forced) continue;
    // The range is tested on the file's own times, before the shift and before the PNG is loaded.
    // With 10000 to 20000 ms, an event ending at 10000 or starting at 20000 is left out, and one
    // that only overlaps an edge is kept whole.
    if (options.start_ms != tool::kNoTime && e.end_ms <= options.start_ms) continue;
    if (options.end_ms != tool::kNoTime && e.start_ms >= options.end_ms) continue;
    Caption c;
    if (!LoadBdnEvent(e, &c, error)) return false;
    c.start_ms += options.captions.shift_ms;
    c.end_ms += options.captions.shift_ms;
    // With a shift of -1000 ms, 500-2500 becomes -500-1500 and is cut to 0-1500; with -3000 it
    // would end at -500 and is dropped. The end is tested before the start is raised to 0.
    if (c.end_ms <= 0 || c.end_ms <= c.start_ms) continue;
    if (c.start_ms < 0) c.start_ms = 0;
    if (!sink->Take(std::move(c))) {
      *error = sink->error().empty() ? "stopped" : sink->error();
      return false;
    }
    ++handed;
  }
  // Counts what the sink took, so a file whose events were all filtered or shifted away fails as
  // well.
  if (handed == 0) {
    *error = options.file + " has no pictures to convert";
    return false;
  }
  return true;
}

}  // namespace

bool StreamCaptions(const ReadOptions &options, CaptionSink *sink, CaptionTrack *out,
                    int *stream_number, std::vector<std::string> *notes, std::string *error) {
  if (IsBdn(options.file)) {
    if (options.colour.given) {
      *error = options.file + ": BDN pictures are RGB already: --matrix and --range do not apply";
      return false;
    }
    *stream_number = 0;
    return StreamBdn(options, sink, out, error);
  }
  SubdecHostSetLogLevel(options.verbose ? SUBDEC_LOG_TRACE : SUBDEC_LOG_ERROR);
  av_log_set_level(options.verbose ? AV_LOG_WARNING : AV_LOG_QUIET);
  std::string open_path, warning;
  if (!tool::ResolveInput(options.file, &open_path, error, &warning, options.has_palette))
    return false;
  if (!warning.empty() && notes) notes->push_back(warning);
  player::Demuxer demuxer;
  if (!demuxer.Open(open_path, error)) return false;
  // track will point into this list, so both it and the demuxer have to live until decoding is
  // over.
  const std::vector<tool::Track> &tracks = demuxer.tracks();
  const tool::Track *track = nullptr;
  if (options.stream >= 0) {
    // An explicit number may name a text stream; the family test further down refuses it.
    track = tool::SelectTrack(tracks, options.stream, "", options.file, error);
    if (track == nullptr) return false;
  } else if (!options.language.empty()) {
    // As decode chooses: the stream in that language, refused when there is
    // none; a bitmap one first when several share it.
    for (const tool::Track &t : tracks)
      if (IsBitmap(t.family) && tool::SameLanguage(t.language, options.language)) {
        track = &t;
        break;
      }
    // No bitmap stream has this language. SelectTrack either reports that nothing matches or
    // yields a stream that the family test below then judges.
    if (track == nullptr)
      track = tool::SelectTrack(tracks, -1, options.language, options.file, error);
    if (track == nullptr) return false;
  } else {
    for (size_t i = 0; track == nullptr && i < tracks.size(); ++i)
      if (IsBitmap(tracks[i].family)) track = &tracks[i];
    if (track == nullptr) {
      *error = options.file + (tracks.empty() ? ": no subtitle stream"
                                              : ": no bitmap subtitle stream (only text streams)");
      return false;
    }
  }
  const std::string where = options.file + ": stream " + std::to_string(track->number);
  if (!IsBitmap(track->family)) {
    *error = where + " is " + track->codec + ", not a bitmap subtitle track";
    return false;
  }
  *stream_number = track->number;
  if (options.colour.given) {
    const std::string refused = tool::ColourChoiceProblem(*track, options.legacy);
    if (!refused.empty()) {
      *error = where + ": " + refused;
      return false;
    }
  }

  tool::LogCapture capture(options.verbose);
  tool::Progress bar(ProgressWanted(options.quiet), "decoding");
  Source source(&demuxer, track, &bar);
  *out = CaptionTrack();
  out->legacy = options.legacy;
  // The builder is given out, so out is reset and its legacy flag set beforehand.
  CaptionBuilder builder(*track, options.captions, out, sink);
  Crop crop(&builder);
  tool::EventFilterOptions filter;
  filter.forced_only = options.forced_only;
  filter.start_ms = options.start_ms;
  filter.end_ms = options.end_ms;
  // Crop sits behind the filter, so its damaged count covers just the events that reach it.
  tool::EventFilter filtered(filter, &crop);
  tool::DecodeContext ctx;
  ctx.log = &capture;
  ctx.source = &source;
  ctx.sink = &filtered;
  ctx.legacy = options.legacy;
  ctx.palette = options.has_palette ? options.palette : nullptr;
  ctx.matrix = options.colour.matrix;
  ctx.range = options.colour.range;
  bool ok = tool::DecodeTrack(*track, ctx, error);
  // Finish is skipped after a failed or stopped decode; its own failure takes the same error path
  // as the decoder's.
  if (ok && !tool::StopRequested()) ok = builder.Finish();
  bar.Finish();
  // Tested before ok, because a stopped run may have ended as if the input had run out.
  if (tool::StopRequested()) {
    *error = tool::StopText();
    return false;
  }
  // A sink error stands alone, while a decoder error gets the file and stream in front.
  if (!ok) {
    *error = !sink->error().empty() ? sink->error() : where + ": " + *error;
    return false;
  }
  if (crop.damaged > 0 && notes)
    notes->push_back(std::to_string(crop.damaged) + " damaged event(s) in the source");
  if (builder.dropped_empty() > 0 && notes)
    notes->push_back(std::to_string(builder.dropped_empty()) + " zero-length picture(s) left out");
  if (builder.merged() > 0 && notes)
    notes->push_back(std::to_string(builder.merged()) +
                     " picture(s) sent again unchanged: shown as one caption");
  // The message names the filters in force, for example "a.sup: stream 2 has no pictures to
  // convert (none forced) in the time range".
  if (builder.emitted() == 0) {
    *error =
        where + " has no pictures to convert" + (options.forced_only ? " (none forced)" : "") +
        (options.start_ms != tool::kNoTime || options.end_ms != tool::kNoTime ? " in the time range"
                                                                              : "");
    return false;
  }
  return true;
}

bool ReadCaptions(const ReadOptions &options, CaptionTrack *track, int *stream_number,
                  std::vector<std::string> *notes, std::string *error) {
  // Collected apart from track, because StreamCaptions overwrites *track with a fresh
  // CaptionTrack; the list is moved in only after success.
  std::vector<Caption> captions;
  CaptionCollector collect(&captions);
  if (!StreamCaptions(options, &collect, track, stream_number, notes, error)) return false;
  track->captions = std::move(captions);
  return true;
}

}  // namespace conv
