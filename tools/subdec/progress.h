// A one-line progress bar on stderr, drawn only for a terminal.
#ifndef SUBDEC_TOOL_PROGRESS_H
#define SUBDEC_TOOL_PROGRESS_H

#include <cstdint>
#include <string>

namespace tool {

class Progress {
 public:
  Progress(bool enabled, std::string label);
  ~Progress();
  void Update(int64_t done, int64_t total);
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  int last_percent_ = -1;
  std::string label_;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_PROGRESS_H
