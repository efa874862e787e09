// One driver per decoder family: each feeds a track's packets to the library
// the way a player would and turns what comes back into events.
#ifndef SUBDEC_TOOL_DECODERS_H
#define SUBDEC_TOOL_DECODERS_H

#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "track.h"

namespace tool {

struct DecodeContext {
  LogCapture *log = nullptr;
  std::function<void(size_t, size_t)> progress;  // (packets done, packets in all)
};

// Each returns false with @p error set when the family is not built in.
bool DecodeDvb(const Track &track, DecodeContext &ctx, std::vector<Event> *events,
               std::string *error);
bool DecodePgs(const Track &track, DecodeContext &ctx, std::vector<Event> *events,
               std::string *error);
bool DecodeIdxsub(const Track &track, DecodeContext &ctx, std::vector<Event> *events,
                  std::string *error);
bool DecodeAss(const Track &track, DecodeContext &ctx, std::vector<Event> *events,
               std::string *error);

// True when any captured line is an error (level 2 or below).
bool HasErrorLine(const std::vector<LogLine> &lines);

}  // namespace tool

#endif  // SUBDEC_TOOL_DECODERS_H
