// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <cstdio>

namespace tool {

Progress::Progress(bool enabled, std::string label) : enabled_(enabled), label_(std::move(label)) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t done, int64_t total, int64_t items) {
  if (!enabled_) return;
  char line[128];
  if (total <= 0) {
    // Redraws only when the count enters another hundred. The initial -1 also divides to 0, so
    // nothing is drawn before packet 100.
    if (items / 100 == last_items_ / 100) return;
    last_items_ = items;
    snprintf(line, sizeof line, "\r%s %lld packets", label_.c_str(), static_cast<long long>(items));
  } else {
    int percent = static_cast<int>(done * 100 / total);
    if (percent > 100) percent = 100;
    if (percent == last_percent_) return;
    last_percent_ = percent;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    // At 50 percent, 50 * 30 / 100 fills 15 of the 30 cells.
    for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : '.';
    bar[kWidth] = '\0';
    snprintf(line, sizeof line, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
  }
  fputs(line, stderr);
  fflush(stderr);
  drawn_ = true;
}

// Erases the line and forgets the last values, so a later Update draws afresh. Clearing drawn_
// makes a second call, such as the destructor's, print nothing.
void Progress::Finish() {
  if (drawn_) fprintf(stderr, "\r\033[K");
  drawn_ = false;
  last_percent_ = -1;
  last_items_ = -1;
}

}  // namespace tool
