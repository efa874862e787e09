// SPDX-License-Identifier: BSD-2-Clause
// Catches the library's log lines around one decode call, so that each event
// carries the lines it caused (events.json). The terminal gets them as they
// come only with -v; otherwise they are counted per call site and summed up
// at the end (a stream can log a line per packet).
#ifndef SUBDEC_TOOL_LOG_CAPTURE_H
#define SUBDEC_TOOL_LOG_CAPTURE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "track.h"

namespace tool {

class LogCapture {
 public:
  // @p echo: copy each line to stderr as it is caught.
  explicit LogCapture(bool echo);
  ~LogCapture();
  void Begin();
  std::vector<LogLine> End();

  struct Kind {
    std::string site;     // "subdec[3] Name:123", or the line itself
    std::string example;  // the first line of this kind
    int level = 0;
    size_t count = 0;
  };
  // Every kind of line seen, most frequent first.
  std::vector<Kind> Summary() const;
  size_t lines() const { return lines_; }
  size_t errors() const { return errors_; }

 private:
  bool echo_;
  int saved_fd_ = -1;
  FILE *sink_ = nullptr;
  std::map<std::string, Kind> kinds_;
  size_t lines_ = 0, errors_ = 0;
};

// Splits what the default host wrote into whole lines: a host line is
// "subdec[LEVEL] name:line text"; a line without that start continues the
// one before it (a message that held a line break of its own).
std::vector<LogLine> SplitLogLines(const std::string &text);

}  // namespace tool

#endif  // SUBDEC_TOOL_LOG_CAPTURE_H
