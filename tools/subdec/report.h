// SPDX-License-Identifier: BSD-2-Clause
// What `subdec decode` writes beside the pictures: events.json, index.html
// and, for text tracks, an .srt. Each is written as the events come, so the
// pieces here turn one event (or the track) into text.
#ifndef SUBDEC_TOOL_REPORT_H
#define SUBDEC_TOOL_REPORT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "track.h"

namespace tool {

struct TrackSummary {
  std::string input;  // the input file as the user named it
  const Track *track = nullptr;
  nlohmann::json palette;  // a DVD track's palette (PaletteJson), null for others
};

// The layout of events.json (tools/subdec/events.schema.json): 2 since each
// picture carries its own position, file and canvas and nothing at an
// event's level describes one.
constexpr int kEventsSchemaVersion = 2;

// The track as events.json describes it.
nlohmann::json TrackJson(const Track &track);
// One stream of `info --json`, shaped as ffprobe -show_streams prints it,
// subdec's own fields under "subdec"; @p forced_pictures < 0 leaves that
// count out (a family without the flag).
nlohmann::ordered_json ProbeStreamJson(const Track &track, int64_t forced_pictures);
// events.json's "palette" of a DVD track: {"source": "stream"|"option"|
// "default", "colours": ["rrggbb", ...]}; the default has no colours (the
// decoder's own four). @p given is --palette's table or nullptr.
nlohmann::json PaletteJson(const Track &track, const uint32_t *given);
// One event of events.json.
nlohmann::json EventJson(const Event &ev);
// JSON text that survives invalid UTF-8 in a script.
std::string JsonText(const nlohmann::json &doc, int indent);
std::string JsonText(const nlohmann::ordered_json &doc, int indent);

// index.html: the page up to its event data, and from there to its end.
std::string IndexHtmlHead(const TrackSummary &summary);
std::string IndexHtmlTail(const TrackSummary &summary, size_t events);
// The event as the page's script reads it (one line, safe inside <script>).
std::string IndexHtmlEvent(const Event &ev);

// One SubRip cue numbered @p n, or "" for an event with no text or time.
std::string SrtCue(int n, const Event &ev);
// An ASS/SSA dialogue text as SubRip carries it: italic, bold and underline
// as <i> <b> <u>, \N and \n as line breaks, \h as a space, other override
// tags dropped, every other character (a lone < or > included) kept.
std::string AssToSrt(const std::string &ass);

// "h:mm:ss.mmm", or "-" without a time.
std::string FormatTime(int64_t ms);

}  // namespace tool

#endif  // SUBDEC_TOOL_REPORT_H
