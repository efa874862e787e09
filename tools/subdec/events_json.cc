// SPDX-License-Identifier: BSD-2-Clause
#include <cinttypes>
#include <cstdio>

#include "report.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tool {

namespace {

nlohmann::json Time(int64_t ms) {
  return ms == kNoTime ? nlohmann::json(nullptr) : nlohmann::json(ms);
}

}  // namespace

nlohmann::json TrackJson(const Track &t) {
  nlohmann::json doc;
  doc["stream"] = t.number;
  doc["container_stream"] = t.container_stream;
  doc["codec"] = t.codec;
  doc["family"] = FamilyName(t.family);
  doc["language"] = t.language;
  doc["pid"] = t.pid >= 0 ? nlohmann::json(t.pid) : nlohmann::json(nullptr);
  doc["default"] = t.is_default;
  doc["forced"] = t.is_forced;
  doc["width"] = t.width;
  doc["height"] = t.height;
  doc["video_width"] = t.video_width;
  doc["video_height"] = t.video_height;
  if (t.composition_page >= 0) {
    doc["composition_page"] = t.composition_page;
    doc["ancillary_page"] = t.ancillary_page;
  }
  doc["packets"] = t.packet_count;
  doc["first_ms"] = Time(t.first_ms);
  doc["last_ms"] = Time(t.last_ms);
  return doc;
}

nlohmann::ordered_json ProbeStreamJson(const Track &t, int64_t forced_pictures) {
  // ffprobe's names and types where it has the field; a value the file
  // does not give is left out, as ffprobe leaves it out.
  nlohmann::ordered_json s;
  s["index"] = t.container_stream;
  if (t.pid >= 0) {
    char id[16];
    snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(t.pid));
    s["id"] = id;
  }
  s["codec_name"] = t.codec;
  const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(t.codec.c_str());
  if (desc != nullptr && desc->long_name != nullptr) s["codec_long_name"] = desc->long_name;
  s["codec_type"] = "subtitle";
  if (t.width > 0 && t.height > 0) {
    s["width"] = t.width;
    s["height"] = t.height;
  }
  if (t.first_ms != kNoTime) {
    char seconds[32];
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
  own["family"] = FamilyName(t.family);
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

nlohmann::json EventJson(const Event &ev) {
  nlohmann::json e;
  e["number"] = ev.number;
  e["start_ms"] = Time(ev.start_ms);
  e["end_ms"] = Time(ev.end_ms);
  // The box around all pictures, and the first picture's file, for readers
  // of single-picture events; "pictures" has each one.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  nlohmann::json pictures = nlohmann::json::array();
  for (size_t i = 0; i < ev.pictures.size(); ++i) {
    const Picture &p = ev.pictures[i];
    if (i == 0 || p.x < x0) x0 = p.x;
    if (i == 0 || p.y < y0) y0 = p.y;
    if (i == 0 || p.x + p.width > x1) x1 = p.x + p.width;
    if (i == 0 || p.y + p.height > y1) y1 = p.y + p.height;
    nlohmann::json pj;
    pj["x"] = p.x;
    pj["y"] = p.y;
    pj["width"] = p.width;
    pj["height"] = p.height;
    pj["forced"] = p.forced;
    pj["id"] = p.id >= 0 ? nlohmann::json(p.id) : nlohmann::json(nullptr);
    pj["png"] = p.png.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.png);
    pictures.push_back(std::move(pj));
  }
  e["x"] = x0;
  e["y"] = y0;
  e["width"] = x1 - x0;
  e["height"] = y1 - y0;
  e["display_width"] = ev.display_width;
  e["display_height"] = ev.display_height;
  // A picture event without pixels clears the screen (PGS, DVB empty pages).
  e["clear"] = !ev.is_text && ev.pictures.empty();
  e["png"] = ev.pictures.empty() || ev.pictures[0].png.empty() ? nlohmann::json(nullptr)
                                                               : nlohmann::json(ev.pictures[0].png);
  e["pictures"] = std::move(pictures);
  e["result"] = ev.result;
  e["forced"] = ev.forced();
  e["damaged"] = ev.damaged;
  nlohmann::json log = nlohmann::json::array();
  for (const LogLine &l : ev.log) log.push_back({{"level", l.level}, {"text", l.text}});
  e["log"] = std::move(log);
  if (ev.is_text) {
    e["text"] = ev.text;
    e["style"] = ev.style;
    e["name"] = ev.name;
    e["effect"] = ev.effect;
    e["layer"] = ev.layer;
    e["margin_l"] = ev.margin_l;
    e["margin_r"] = ev.margin_r;
    e["margin_v"] = ev.margin_v;
    e["fields"] = ev.fields;
    e["raw"] = ev.raw;
  }
  return e;
}

std::string JsonText(const nlohmann::json &doc, int indent) {
  return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonText(const nlohmann::ordered_json &doc, int indent) {
  return doc.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tool
