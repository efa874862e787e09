// SPDX-License-Identifier: BSD-2-Clause
#include "text_track.h"

#include <utility>

namespace tool {

// Turns the packets of a plain text track straight into events, pulling from the context and
// emitting until none is left. Codec names count only while the family is kUnknown; otherwise the
// family decides.
bool IsPlainTextTrack(const Track &track) {
  return track.family == Family::kUnknown && (track.codec == "subrip" || track.codec == "srt" ||
                                              track.codec == "webvtt" || track.codec == "text");
}

const char *TrackFamilyName(const Track &track) {
  return IsPlainTextTrack(track) ? "text" : FamilyName(track.family);
}

bool DecodePlainText(const Track &track, DecodeContext &ctx, std::string *error) {
  (void)track;
  while (const Packet *p = ctx.NextPacket()) {
    Event ev;
    ev.is_text = true;
    ev.start_ms = p->pts_ms;
    // With either time missing the end stays kNoTime, and SrtCue then ends the cue at its start.
    if (p->pts_ms != kNoTime && p->duration_ms != kNoTime) ev.end_ms = p->pts_ms + p->duration_ms;
    ev.text.assign(p->data.begin(), p->data.end());
    // A cue's text ends at its last line; a NUL some muxers add is no text.
    while (!ev.text.empty() &&
           (ev.text.back() == '\0' || ev.text.back() == '\n' || ev.text.back() == '\r'))
      ev.text.pop_back();
    ctx.Emit(std::move(ev));
  }
  // Finish comes first because flushing the last event can itself fail.
  if (!ctx.Finish() || ctx.failed()) {
    *error = ctx.sink->error();
    return false;
  }
  return true;
}

}  // namespace tool
