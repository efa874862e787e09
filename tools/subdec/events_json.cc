#include <nlohmann/json.hpp>

#include "report.h"

namespace tool {

namespace {

nlohmann::json Time(int64_t ms) {
  return ms == kNoTime ? nlohmann::json(nullptr) : nlohmann::json(ms);
}

}  // namespace

std::string EventsJson(const TrackSummary &summary, const std::vector<Event> &events) {
  const Track &t = *summary.track;
  nlohmann::json doc;
  doc["input"] = summary.input;
  doc["stream"] = t.number;
  doc["container_stream"] = t.container_stream;
  doc["codec"] = t.codec;
  doc["family"] = FamilyName(t.family);
  doc["language"] = t.language;
  if (t.composition_page >= 0) {
    doc["composition_page"] = t.composition_page;
    doc["ancillary_page"] = t.ancillary_page;
  }
  doc["packets"] = t.packets.size();
  nlohmann::json list = nlohmann::json::array();
  for (const Event &ev : events) {
    nlohmann::json e;
    e["number"] = ev.number;
    e["start_ms"] = Time(ev.start_ms);
    e["end_ms"] = Time(ev.end_ms);
    e["x"] = ev.x;
    e["y"] = ev.y;
    e["width"] = ev.picture.width;
    e["height"] = ev.picture.height;
    e["display_width"] = ev.display_width;
    e["display_height"] = ev.display_height;
    // A picture event without pixels clears the screen (PGS, DVB empty pages).
    e["clear"] = !ev.is_text && ev.picture.width == 0;
    e["png"] = ev.png.empty() ? nlohmann::json(nullptr) : nlohmann::json(ev.png);
    e["result"] = ev.result;
    e["forced"] = ev.forced;
    e["damaged"] = ev.damaged;
    nlohmann::json log = nlohmann::json::array();
    for (const LogLine &l : ev.log) log.push_back({{"level", l.level}, {"text", l.text}});
    e["log"] = log;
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
    list.push_back(std::move(e));
  }
  doc["events"] = std::move(list);
  // Invalid UTF-8 in a script must not abort the report.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tool
