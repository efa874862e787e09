// A self-contained page: each event on a display-sized stage, scaled to the
// page width, with the picture at its position and the times beside it.
#include <cstdio>
#include <string>

#include "report.h"

namespace tool {

namespace {

std::string Escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Percent(int part, int whole) {
  char text[32];
  snprintf(text, sizeof text, "%.4f%%", whole > 0 ? 100.0 * part / whole : 0.0);
  return text;
}

}  // namespace

std::string FormatTime(int64_t ms) {
  if (ms == kNoTime) return "-";
  const char *sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  char text[48];
  snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%03lld", sign,
           static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
           static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string IndexHtml(const TrackSummary &summary, const std::vector<Event> &events) {
  const Track &t = *summary.track;
  std::string h;
  h += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>subdec: " +
       Escape(summary.input) +
       "</title>\n<style>\n"
       "body{font-family:sans-serif;background:#222;color:#ddd;margin:1em}\n"
       ".ev{margin:0 0 1.2em 0}\n"
       ".meta{font-size:90%;margin-bottom:.3em}\n"
       ".meta .bad{color:#f66;font-weight:bold}.meta .forced{color:#fc6;font-weight:bold}\n"
       ".stage{position:relative;max-width:720px;border:1px solid #555;"
       "background:repeating-conic-gradient(#3a3a3a 0 25%,#2e2e2e 0 50%) 0 0/16px 16px}\n"
       ".stage img{position:absolute;image-rendering:pixelated}\n"
       ".text{position:absolute;left:0;right:0;bottom:6%;text-align:center;white-space:pre-wrap;"
       "font-size:150%;color:#fff;text-shadow:0 0 3px #000,0 0 3px #000}\n"
       "</style></head><body>\n";
  h += "<h1>" + Escape(summary.input) + "</h1>\n<p>stream " + std::to_string(t.number) + ": " +
       Escape(t.codec) + (t.language.empty() ? "" : " (" + Escape(t.language) + ")") + ", " +
       std::to_string(events.size()) + " events from " + std::to_string(t.packets.size()) +
       " packets</p>\n";
  for (const Event &ev : events) {
    int dw = ev.display_width > 0 ? ev.display_width : 720;
    int dh = ev.display_height > 0 ? ev.display_height : 576;
    h += "<div class=\"ev\" id=\"e" + std::to_string(ev.number) + "\"><div class=\"meta\">#" +
         std::to_string(ev.number) + " &nbsp; " + FormatTime(ev.start_ms) + " &rarr; " +
         FormatTime(ev.end_ms);
    const bool clear = !ev.is_text && ev.picture.width == 0;
    if (!ev.is_text && !clear)
      h += " &nbsp; " + std::to_string(ev.picture.width) + "&times;" +
           std::to_string(ev.picture.height) + " at (" + std::to_string(ev.x) + "," +
           std::to_string(ev.y) + ") on " + std::to_string(dw) + "&times;" + std::to_string(dh);
    if (ev.forced) h += " &nbsp; <span class=\"forced\">forced</span>";
    if (ev.damaged)
      h += " &nbsp; <span class=\"bad\">damaged (result " + std::to_string(ev.result) + ")</span>";
    if (clear) h += " &nbsp; clears the screen";
    if (!ev.is_text && !clear && ev.png.empty()) h += " &nbsp; (picture not written)";
    if (clear) {
      h += "</div></div>\n";
      continue;
    }
    h += "</div>\n<div class=\"stage\" style=\"aspect-ratio:" + std::to_string(dw) + "/" +
         std::to_string(dh) + "\">";
    if (!ev.png.empty())
      h += "<img src=\"" + Escape(ev.png) + "\" alt=\"event " + std::to_string(ev.number) +
           "\" style=\"left:" + Percent(ev.x, dw) + ";top:" + Percent(ev.y, dh) +
           ";width:" + Percent(ev.picture.width, dw) + ";height:" + Percent(ev.picture.height, dh) +
           "\">";
    if (ev.is_text) h += "<div class=\"text\">" + Escape(ev.text) + "</div>";
    h += "</div></div>\n";
  }
  h += "</body></html>\n";
  return h;
}

}  // namespace tool
