/*
 * Takes a file to a list of captions in one pass: demux it, choose one track, run the decoder of
 * that track's family and pass the events to MakeCaptions. LoadCaptions drives this, and a failure
 * at any step ends it with false and a one-line error that starts with the file name or comes from
 * the demuxer. Damaged events do not fail the run; they are counted into a note. The chosen track
 * points into the demuxed data, which therefore has to stay alive until the captions are made.
 * ParseTime and ProgressWanted stand apart from this path and keep no state.
 */
#include "input.h"

#include <unistd.h>

#include <cstdlib>

#include "decoders.h"
#include "demux.h"
#include "log_capture.h"
#include "progress.h"
#include "subdec/default_host.h"

extern "C" {
#include <libavutil/log.h>
}

namespace conv {

namespace {

// The families LoadCaptions has a decoder call for. A family added here also needs its own case in
// the switch there, or it falls to the default and is decoded as idxsub.
bool IsBitmap(tool::Family f) {
  return f == tool::Family::kDvb || f == tool::Family::kPgs || f == tool::Family::kIdxsub;
}

// Pairs match in both directions, so a track tagged "fre" is found by "fra" and the reverse. Other
// tags must be equal to the letter, and two-letter codes are not mapped.
bool SameLanguage(const std::string &tag, const std::string &wanted) {
  if (tag == wanted) return true;
  // Bibliographic and terminological codes name the same languages.
  static const char *const kPairs[][2] = {{"fre", "fra"}, {"ger", "deu"}, {"dut", "nld"},
                                          {"chi", "zho"}, {"cze", "ces"}, {"gre", "ell"},
                                          {"rum", "ron"}, {"slo", "slk"}, {"per", "fas"}};
  for (const auto &p : kPairs)
    if ((tag == p[0] && wanted == p[1]) || (tag == p[1] && wanted == p[0])) return true;
  return false;
}

}  // namespace

bool ProgressWanted(bool quiet) { return !quiet && isatty(2); }

// Reads one to three parts from the left, multiplying the total by 60 before each is added:
// "0:01:30.5" goes 0, 1, 90.5 and gives 90500 ms. Parts are not limited to 59, so "90" and "1:30"
// are the same time. The output is written only on success.
bool ParseTime(const std::string &text, int64_t *ms) {
  if (text.empty()) return false;
  double total = 0;
  size_t at = 0;
  int parts = 0;
  // The test includes the end of the text so that a trailing colon, as in "1:", comes round once
  // more with an empty part and is refused.
  while (at <= text.size()) {
    size_t colon = text.find(':', at);
    const std::string part =
        text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (part.empty()) return false;
    char *end = nullptr;
    const double v = strtod(part.c_str(), &end);
    if (end == part.c_str() || *end != '\0' || v < 0) return false;
    total = total * 60 + v;
    if (++parts > 3) return false;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  *ms = static_cast<int64_t>(total * 1000 + 0.5);
  return true;
}

bool LoadCaptions(const InputOptions &options, CaptionTrack *out, int *stream_number,
                  std::vector<std::string> *notes, std::string *error) {
  SubdecHostSetLogLevel(options.verbose ? SUBDEC_LOG_TRACE : SUBDEC_LOG_ERROR);
  if (!options.verbose) av_log_set_level(AV_LOG_ERROR);
  tool::Progress read_bar(ProgressWanted(options.quiet), "reading ");
  tool::Demuxed d =
      tool::DemuxFile(options.file, true, [&](int64_t a, int64_t b) { read_bar.Update(a, b); });
  read_bar.Finish();
  if (!d.error.empty()) {
    *error = d.error;
    return false;
  }
  if (d.tracks.empty()) {
    *error = options.file + ": no subtitle stream";
    return false;
  }
  // A stream number wins over a language. A language that matches no bitmap track is not an error;
  // the first bitmap track is taken instead.
  const tool::Track *track = nullptr;
  if (options.stream >= 0) {
    if (options.stream >= static_cast<int>(d.tracks.size())) {
      *error = options.file + ": no subtitle stream " + std::to_string(options.stream) +
               " (it has " + std::to_string(d.tracks.size()) + ")";
      return false;
    }
    track = &d.tracks[static_cast<size_t>(options.stream)];
  } else {
    if (!options.language.empty())
      for (const tool::Track &t : d.tracks)
        if (IsBitmap(t.family) && SameLanguage(t.language, options.language)) {
          track = &t;
          break;
        }
    for (size_t i = 0; track == nullptr && i < d.tracks.size(); ++i)
      if (IsBitmap(d.tracks[i].family)) track = &d.tracks[i];
    if (track == nullptr) {
      *error = options.file + ": no bitmap subtitle stream (only text streams)";
      return false;
    }
  }
  // Only a track picked by number can fail here, as the other two searches accept bitmap families
  // alone.
  if (!IsBitmap(track->family)) {
    *error = options.file + ": stream " + std::to_string(track->number) + " is " + track->codec +
             ", not a bitmap subtitle track";
    return false;
  }
  *stream_number = track->number;

  tool::LogCapture capture(options.verbose ? SUBDEC_LOG_TRACE : SUBDEC_LOG_ERROR);
  tool::Progress bar(ProgressWanted(options.quiet), "decoding");
  tool::DecodeContext ctx;
  ctx.log = &capture;
  ctx.progress = [&](size_t a, size_t b) {
    bar.Update(static_cast<int64_t>(a), static_cast<int64_t>(b));
  };
  std::vector<tool::Event> events;
  bool ok = false;
  // The family was checked above, so the default case is reached by kIdxsub only.
  switch (track->family) {
    case tool::Family::kDvb:
      ok = tool::DecodeDvb(*track, ctx, &events, error);
      break;
    case tool::Family::kPgs:
      ok = tool::DecodePgs(*track, ctx, &events, error);
      break;
    default:
      ok = tool::DecodeIdxsub(*track, ctx, &events, error);
      break;
  }
  bar.Finish();
  if (!ok) {
    *error = options.file + ": stream " + std::to_string(track->number) + ": " + *error;
    return false;
  }
  int damaged = 0;
  for (const tool::Event &ev : events) damaged += ev.damaged ? 1 : 0;
  if (damaged > 0 && notes)
    notes->push_back(std::to_string(damaged) + " damaged packet(s) in the source");
  *out = MakeCaptions(*track, events, options.captions, notes);
  // A track that decodes well but yields no captions counts as a failure, so callers given true
  // have at least one caption.
  if (out->captions.empty()) {
    *error = options.file + ": stream " + std::to_string(track->number) +
             " has no pictures to convert" +
             (options.captions.forced_only ? " (none forced)" : "") +
             (options.captions.start_ms != tool::kNoTime || options.captions.end_ms != tool::kNoTime
                  ? " in the time range"
                  : "");
    return false;
  }
  return true;
}

}  // namespace conv
