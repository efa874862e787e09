// SPDX-License-Identifier: BSD-2-Clause
// The default host writes each line to stderr; pointing descriptor 2 at a
// scratch file for the call is enough to keep them.
#include "log_capture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tool {

namespace {

bool IsHostLine(const std::string &line) { return line.compare(0, 7, "subdec[") == 0; }

// "subdec[3] Name:123" of a host line: the call site, which stays the same
// when the numbers inside the message change.
std::string SiteOf(const std::string &line) {
  if (!IsHostLine(line)) return line;
  size_t space = line.find(' ');
  if (space == std::string::npos) return line;
  size_t end = line.find(' ', space + 1);
  return line.substr(0, end == std::string::npos ? line.size() : end);
}

}  // namespace

std::vector<LogLine> SplitLogLines(const std::string &all) {
  std::vector<LogLine> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!IsHostLine(line) && !lines.empty()) {
      // PlayerDbgPrintf puts its " (code)" after a message that ends in a
      // line break: one line, not two.
      LogLine &previous = lines.back();
      if (line[0] != ' ' && previous.text.back() != ' ') previous.text += ' ';
      previous.text += line;
      continue;
    }
    LogLine entry;
    entry.text = line;
    if (IsHostLine(line)) entry.level = atoi(line.c_str() + 7);
    lines.push_back(entry);
  }
  return lines;
}

LogCapture::LogCapture(bool echo) : echo_(echo) { sink_ = tmpfile(); }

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
  if (saved_fd_ < 0) return {};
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
  std::vector<LogLine> lines = SplitLogLines(all);
  // On a terminal a progress bar may stand on the current line: clear it first.
  bool cleared = !isatty(2);
  for (const LogLine &line : lines) {
    ++lines_;
    if (line.level > 0 && line.level <= 2) ++errors_;
    Kind &kind = kinds_[SiteOf(line.text)];
    if (kind.count++ == 0) {
      kind.site = SiteOf(line.text);
      kind.example = line.text;
      kind.level = line.level;
    }
    if (echo_) {
      if (!cleared) fputs("\r\033[K", stderr);
      cleared = true;
      // One write per line: a line is never split by another writer.
      std::string whole = line.text + "\n";
      fwrite(whole.data(), 1, whole.size(), stderr);
    }
  }
  return lines;
}

std::vector<LogCapture::Kind> LogCapture::Summary() const {
  std::vector<Kind> out;
  for (const auto &entry : kinds_) out.push_back(entry.second);
  std::stable_sort(out.begin(), out.end(),
                   [](const Kind &a, const Kind &b) { return a.count > b.count; });
  return out;
}

}  // namespace tool
