// The default host writes each line to stderr as "subdec[LEVEL] name:line text";
// pointing descriptor 2 at a scratch file for the call is enough to keep them.
#include "log_capture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tool {

LogCapture::LogCapture(int echo_level) : echo_level_(echo_level) { sink_ = tmpfile(); }

LogCapture::~LogCapture() {
  if (saved_fd_ >= 0) End();
  if (sink_ != nullptr) fclose(sink_);
}

void LogCapture::Begin() {
  if (sink_ == nullptr || saved_fd_ >= 0) return;
  fflush(stderr);
  saved_fd_ = dup(2);
  if (saved_fd_ < 0) return;
  rewind(sink_);
  if (ftruncate(fileno(sink_), 0) != 0 || dup2(fileno(sink_), 2) < 0) {
    close(saved_fd_);
    saved_fd_ = -1;
  }
}

std::vector<LogLine> LogCapture::End() {
  std::vector<LogLine> lines;
  if (saved_fd_ < 0) return lines;
  fflush(stderr);
  dup2(saved_fd_, 2);
  close(saved_fd_);
  saved_fd_ = -1;

  // The descriptor shared the file offset with sink_; read from the start.
  fseek(sink_, 0, SEEK_SET);
  std::string all;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, sink_)) > 0) all.append(chunk, got);
  // On a terminal a progress bar may stand on the current line: clear it first.
  bool cleared = !isatty(2);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    LogLine entry;
    entry.text = line;
    if (line.compare(0, 7, "subdec[") == 0) entry.level = atoi(line.c_str() + 7);
    if (entry.level <= echo_level_) {
      if (!cleared) fputs("\r\033[K", stderr);
      cleared = true;
      fprintf(stderr, "%s\n", line.c_str());
    }
    lines.push_back(entry);
  }
  return lines;
}

}  // namespace tool
