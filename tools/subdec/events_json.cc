// SPDX-License-Identifier: BSD-2-Clause
#include <cinttypes>
#include <cstdio>

#include "cli_options.h"
#include "idxsub_display.h"
#include "report.h"
#include "text_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tool {

namespace {

// Turns tracks, palettes and decoded events into JSON for other programs. A track has two forms:
// subdec's own, and ffprobe's with a nested object for what ffprobe has no field for. Most values
// a track does not give are left out, while an event's unknown times stay as null so that the keys
// are still there. The builders share no state; their documents go through JsonText, which turns
// either document type into text.
nlohmann::json Time(int64_t ms) {
  return ms == kNoTime ? nlohmann::json(nullptr) : nlohmann::json(ms);
}

}  // namespace

nlohmann::json TrackJson(const Track &t) {
  nlohmann::json doc;
  doc["stream"] = t.number;
  doc["container_stream"] = t.container_stream;
  doc["codec"] = t.codec;
  doc["family"] = TrackFamilyName(t);
  if (!t.language.empty()) doc["language"] = t.language;
  if (t.pid >= 0) doc["pid"] = t.pid;
  // The composition page alone decides for both pages, so an ancillary page is not reported
  // without one.
  if (t.composition_page >= 0) {
    doc["composition_page"] = t.composition_page;
    doc["ancillary_page"] = t.ancillary_page;
  }
  doc["default"] = t.is_default;
  doc["forced"] = t.is_forced;
  // Named so that no reader takes them for a picture's size.
  if (t.width > 0 && t.height > 0)
    doc["container_canvas"] = {{"width", t.width}, {"height", t.height}};
  if (t.video_width > 0 && t.video_height > 0) {
    doc["video"] = {{"width", t.video_width}, {"height", t.video_height}};
    if (t.video_sar_num > 0 && t.video_sar_den > 0)
      doc["video"]["sample_aspect"] = {{"num", t.video_sar_num}, {"den", t.video_sar_den}};
  }
  return doc;
}

// The ordered type keeps keys in the order they are assigned here, so moving a line changes the
// output. A negative forced_pictures leaves that key out, while 0 is written as a real count.
nlohmann::ordered_json ProbeStreamJson(const Track &t, int64_t forced_pictures) {
  // ffprobe's names and types where it has the field; a value the file
  // does not give is left out, as ffprobe leaves it out.
  nlohmann::ordered_json s;
  s["index"] = t.container_stream;
  if (t.pid >= 0) {
    char id[16];
    // Hexadecimal text as in ffprobe: PID 256 becomes "0x100". The nested object repeats it as a
    // plain number.
    snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(t.pid));
    s["id"] = id;
  }
  s["codec_name"] = t.codec;
  // The lookup gives nullptr for a name libavcodec does not know; the long name is then left out.
  const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(t.codec.c_str());
  if (desc != nullptr && desc->long_name != nullptr) s["codec_long_name"] = desc->long_name;
  s["codec_type"] = "subtitle";
  if (t.width > 0 && t.height > 0) {
    s["width"] = t.width;
    s["height"] = t.height;
  }
  if (t.first_ms != kNoTime) {
    char seconds[32];
    // The sign is written apart because -500 / 1000 is 0 and would lose it. Milliseconds are
    // padded to ffprobe's six decimals with fixed zeros: -1500 gives "-1.500000" and -500 gives
    // "-0.500000".
    snprintf(seconds, sizeof seconds, "%s%" PRId64 ".%03" PRId64 "000", t.first_ms < 0 ? "-" : "",
             (t.first_ms < 0 ? -t.first_ms : t.first_ms) / 1000,
             (t.first_ms < 0 ? -t.first_ms : t.first_ms) % 1000);
    s["start_time"] = seconds;
  }
  s["nb_read_packets"] = std::to_string(t.packet_count);
  s["disposition"] = {{"default", t.is_default ? 1 : 0}, {"forced", t.is_forced ? 1 : 0}};
  if (!t.language.empty()) s["tags"] = {{"language", t.language}};
  // What only subdec knows, under a key of its own.
  nlohmann::ordered_json own;
  own["stream"] = t.number;
  own["family"] = TrackFamilyName(t);
  // Plain text tracks count as decodable although their family may be kUnknown, for which
  // DecodeTrack has no driver.
  own["decodable"] = t.family != Family::kUnknown || IsPlainTextTrack(t);
  if (t.pid >= 0) own["pid"] = t.pid;
  if (t.composition_page >= 0) {
    own["composition_page"] = t.composition_page;
    own["ancillary_page"] = t.ancillary_page;
  }
  own["packets"] = t.packet_count;
  if (forced_pictures >= 0) own["forced_pictures"] = forced_pictures;
  if (t.first_ms != kNoTime) own["first_ms"] = t.first_ms;
  if (t.last_ms != kNoTime) own["last_ms"] = t.last_ms;
  if (t.video_width > 0 && t.video_height > 0) {
    own["video_width"] = t.video_width;
    own["video_height"] = t.video_height;
  }
  s["subdec"] = std::move(own);
  return s;
}

nlohmann::json PaletteJson(const Track &track, const uint32_t *given) {
  const player::IdxHeader header = IdxsubHeader(track, given);
  nlohmann::json doc;
  // The given palette is tested first because IdxsubHeader also sets has_palette for it; the other
  // order would report "stream" for --palette. With "default" there is no "colours" key.
  doc["source"] = given != nullptr ? "option" : header.has_palette ? "stream" : "default";
  if (header.has_palette) {
    nlohmann::json colours = nlohmann::json::array();
    for (uint32_t c : header.palette) {
      char text[8];
      // The mask limits the value to six digits, which with the final NUL fit the 8 bytes.
      snprintf(text, sizeof text, "%06x", c & 0xFFFFFFu);
      colours.push_back(text);
    }
    doc["colours"] = std::move(colours);
  }
  return doc;
}

nlohmann::json EventJson(const Event &ev) {
  nlohmann::json e;
  e["number"] = ev.number;
  e["start_ms"] = Time(ev.start_ms);
  e["end_ms"] = Time(ev.end_ms);
  // A bitmap event without pictures ends what was shown (PGS, DVB empty pages).
  e["clear"] = !ev.is_text && ev.pictures.empty();
  // Every picture on its own, with the canvas its position is on: nothing
  // at the event's level describes a picture.
  nlohmann::json pictures = nlohmann::json::array();
  for (const Picture &p : ev.pictures) {
    nlohmann::json pj;
    pj["x"] = p.x;
    pj["y"] = p.y;
    pj["width"] = p.width;
    pj["height"] = p.height;
    // An empty name means no image file to point to, so readers get null and still have the
    // position and size.
    pj["file"] = p.png.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.png);
    if (!p.thumb.empty()) pj["thumbnail"] = p.thumb;
    pj["forced"] = p.forced;
    pj["damaged"] = p.damaged;
    if (p.id >= 0) pj["id"] = p.id;
    if (ev.display_width > 0 && ev.display_height > 0)
      pj["canvas"] = {{"width", ev.display_width}, {"height", ev.display_height}};
    pictures.push_back(std::move(pj));
  }
  e["pictures"] = std::move(pictures);
  e["forced"] = ev.forced();
  e["damaged"] = ev.damaged;
  // What the record says its palette was converted with: a picture's
  // colours mean nothing without it.
  if (ev.matrix >= 0 && ev.range >= 0 && !ev.pictures.empty())
    e["colour_space"] = {{"matrix", MatrixName(static_cast<uint32_t>(ev.matrix))},
                         {"range", RangeName(static_cast<uint32_t>(ev.range))}};
  if (ev.frame_rate_num != 0 && ev.frame_rate_den != 0)
    e["frame_rate"] = {{"num", ev.frame_rate_num}, {"den", ev.frame_rate_den}};
  e["result"] = ev.result;
  nlohmann::json log = nlohmann::json::array();
  // The array is written even when the event logged nothing, so readers can loop over it without a
  // test.
  for (const LogLine &l : ev.log) log.push_back({{"level", l.level}, {"text", l.text}});
  e["log"] = std::move(log);
  if (ev.is_text) {
    e["text"] = ev.text;
    if (!ev.fields.empty() || !ev.raw.empty())
      e["dialogue"] = {
          {"style", ev.style},       {"name", ev.name},         {"effect", ev.effect},
          {"layer", ev.layer},       {"margin_l", ev.margin_l}, {"margin_r", ev.margin_r},
          {"margin_v", ev.margin_v}, {"fields", ev.fields},     {"raw", ev.raw}};
  }
  return e;
}

std::string JsonText(const nlohmann::json &doc, int indent) {
  // Subtitle text and log lines may hold bytes that are not UTF-8. With the replace handler they
  // come out as U+FFFD, where the default handler would throw and lose the document. An indent of
  // -1 puts everything on one line.
  return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A separate overload because passing an ordered document to the other one would convert it and
// sort its keys.
std::string JsonText(const nlohmann::ordered_json &doc, int indent) {
  return doc.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tool
