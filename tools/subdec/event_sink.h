// SPDX-License-Identifier: BSD-2-Clause
// Where decoded events go, one at a time: `subdec decode` writes each one out
// as it arrives (pictures first, then their pixels are dropped), `convert`
// and `ocr` feed their own writers. Nothing keeps a whole track in memory.
#ifndef SUBDEC_TOOL_EVENT_SINK_H
#define SUBDEC_TOOL_EVENT_SINK_H

#include <string>

#include "track.h"

namespace tool {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Takes one finished event (its end known, or kNoTime when it has none).
  // Its pixels may be released once this returns. False stops the decoding;
  // error() then says why.
  virtual bool Add(Event &&ev) = 0;
  // True once nothing later in the track can be wanted (past --end): the
  // packet reader stops there.
  virtual bool Done() const { return false; }
  const std::string &error() const { return error_; }

 protected:
  std::string error_;
};

// What the user asked to keep, in front of another sink:
//   forced_only  only forced pictures; an event left without any is dropped,
//                and so is a clearing event that clears nothing kept
//   start, end   events shown at some time in [start, end) (milliseconds,
//                kNoTime for open); times stay those of the file
struct EventFilterOptions {
  bool forced_only = false;
  int64_t start_ms = kNoTime;
  int64_t end_ms = kNoTime;
};

class EventFilter : public EventSink {
 public:
  EventFilter(const EventFilterOptions &options, EventSink *next)
      : options_(options), next_(next) {}
  bool Add(Event &&ev) override;
  bool Done() const override { return done_; }

  int dropped() const { return dropped_; }

 private:
  EventFilterOptions options_;
  EventSink *next_;
  bool done_ = false;
  bool showing_ = false;  // the last event passed on showed something
  int dropped_ = 0;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_EVENT_SINK_H
