// The flattened texts of a text track as SubRip, for players and editors.
#include <cstdio>
#include <string>

#include "report.h"

namespace tool {

std::string Srt(const std::vector<Event> &events) {
  std::string out;
  int n = 0;
  for (const Event &ev : events) {
    if (!ev.is_text || ev.start_ms == kNoTime) continue;
    int64_t end = ev.end_ms == kNoTime ? ev.start_ms : ev.end_ms;
    auto stamp = [](int64_t ms) {
      if (ms < 0) ms = 0;
      char text[32];
      snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
               static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
               static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
      return std::string(text);
    };
    out += std::to_string(++n) + "\n" + stamp(ev.start_ms) + " --> " + stamp(end) + "\n" + ev.text +
           "\n\n";
  }
  return out;
}

}  // namespace tool
