// What `subdec decode` writes beside the pictures: events.json, index.html
// and, for text tracks, an .srt.
#ifndef SUBDEC_TOOL_REPORT_H
#define SUBDEC_TOOL_REPORT_H

#include <string>
#include <vector>

#include "track.h"

namespace tool {

struct TrackSummary {
  std::string input;  // the input file as the user named it
  const Track *track = nullptr;
};

std::string EventsJson(const TrackSummary &summary, const std::vector<Event> &events);
std::string IndexHtml(const TrackSummary &summary, const std::vector<Event> &events);
std::string Srt(const std::vector<Event> &events);

// "h:mm:ss.mmm", or "-" without a time.
std::string FormatTime(int64_t ms);

}  // namespace tool

#endif  // SUBDEC_TOOL_REPORT_H
