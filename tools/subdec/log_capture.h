// Catches the library's log lines around one decode call, so that each event
// can carry the lines it caused, and passes them on to the real stderr.
#ifndef SUBDEC_TOOL_LOG_CAPTURE_H
#define SUBDEC_TOOL_LOG_CAPTURE_H

#include <cstdio>
#include <vector>

#include "track.h"

namespace tool {

class LogCapture {
 public:
  // Lines at or below @p echo_level are copied to stderr as they are caught.
  explicit LogCapture(int echo_level);
  ~LogCapture();
  void Begin();
  std::vector<LogLine> End();

 private:
  int echo_level_;
  int saved_fd_ = -1;
  FILE *sink_ = nullptr;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_LOG_CAPTURE_H
