// SPDX-License-Identifier: BSD-2-Clause
#include "event_sink.h"

#include <utility>

namespace tool {

bool EventFilter::Add(Event &&ev) {
  if (options_.end_ms != kNoTime && ev.start_ms != kNoTime && ev.start_ms >= options_.end_ms) {
    // Events come in time order: this one and all after it lie past the end.
    done_ = true;
    ++dropped_;
    return true;
  }
  if (options_.start_ms != kNoTime) {
    const int64_t last = ev.end_ms != kNoTime ? ev.end_ms : ev.start_ms;
    const bool before = last == kNoTime || (ev.end_ms != kNoTime ? last <= options_.start_ms
                                                                 : last < options_.start_ms);
    if (before) {
      ++dropped_;
      return true;
    }
  }
  if (options_.forced_only) {
    const bool clearing = ev.pictures.empty() && !ev.is_text;
    if (ev.is_text || (clearing && !showing_)) {
      ++dropped_;
      return true;
    }
    if (!clearing) {
      size_t kept = 0;
      for (size_t i = 0; i < ev.pictures.size(); ++i)
        if (ev.pictures[i].forced) {
          if (kept != i) ev.pictures[kept] = std::move(ev.pictures[i]);
          ++kept;
        }
      ev.pictures.resize(kept);
      if (kept == 0) {
        showing_ = false;  // what was kept before is off screen from here on
        ++dropped_;
        return true;
      }
    }
  }
  showing_ = ev.is_text || !ev.pictures.empty();
  if (!next_->Add(std::move(ev))) {
    error_ = next_->error();
    return false;
  }
  return true;
}

}  // namespace tool
