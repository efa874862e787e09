// SPDX-License-Identifier: BSD-2-Clause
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
  // @p total <= 0 (a pipe): shows @p items counted instead of a bar.
  void Update(int64_t done, int64_t total, int64_t items);
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  int last_percent_ = -1;
  int64_t last_items_ = -1;
  std::string label_;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_PROGRESS_H
