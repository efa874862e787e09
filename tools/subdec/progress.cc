#include "progress.h"

#include <cstdio>

namespace tool {

Progress::Progress(bool enabled, std::string label) : enabled_(enabled), label_(std::move(label)) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t done, int64_t total) {
  if (!enabled_ || total <= 0) return;
  int percent = static_cast<int>(done * 100 / total);
  if (percent > 100) percent = 100;
  if (percent == last_percent_) return;
  last_percent_ = percent;
  constexpr int kWidth = 30;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : '.';
  bar[kWidth] = '\0';
  fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
  fflush(stderr);
  drawn_ = true;
}

void Progress::Finish() {
  if (drawn_) fprintf(stderr, "\r\033[K");
  drawn_ = false;
  last_percent_ = -1;
}

}  // namespace tool
