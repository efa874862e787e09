// SPDX-License-Identifier: BSD-2-Clause
// One driver per decoder family: each takes a track's packets one at a time
// from the context, feeds them to the library the way a player would, and
// hands every event it makes on through DecodeContext::Emit.
#ifndef SUBDEC_TOOL_DECODERS_H
#define SUBDEC_TOOL_DECODERS_H

#include <memory>
#include <string>
#include <vector>

#include "event_sink.h"
#include "log_capture.h"
#include "track.h"

namespace tool {

// The packets of one track in stream order.
class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // The next packet, valid until the following call; nullptr at the end.
  virtual const Packet *Next() = 0;
};

class DecodeContext {
 public:
  LogCapture *log = nullptr;
  PacketSource *source = nullptr;
  EventSink *sink = nullptr;
  bool legacy = false;  // --legacy: the first-generation entry point of the family
  // --palette: 16 0xRRGGBB a DVD track is decoded with instead of its own.
  const uint32_t *palette = nullptr;
  // --matrix, --range: SUBDEC_MATRIX_*, SUBDEC_RANGE_* for the PGS and DVB
  // handles (ColourChoiceProblem says where they apply).
  uint32_t matrix = 0, range = 0;

  // The track's next packet; nullptr at its end, after a sink failure or
  // once the sink wants nothing more.
  const Packet *NextPacket();

  // Numbers @p ev (1, 2, ... in track order) and holds it until the next
  // Emit or Finish, so a driver can still set its end from what follows
  // (Last()). Holding one event back is all the memory an event costs.
  void Emit(Event &&ev);
  // The event emitted last and not yet handed on, or nullptr.
  Event *Last() { return held_ ? held_.get() : nullptr; }
  // Hands on the held event. False when the sink failed (sink->error()).
  bool Finish();

  int emitted() const { return count_; }
  bool failed() const { return failed_; }

 private:
  std::unique_ptr<Event> held_;
  int count_ = 0;
  bool failed_ = false;
};

// Each returns false with @p error set when the family is not built in or
// the decoder cannot start; a sink failure shows in ctx.failed().
bool DecodeDvb(const Track &track, DecodeContext &ctx, std::string *error);
bool DecodeDvbPage(const Track &track, DecodeContext &ctx, std::string *error);
bool DecodePgs(const Track &track, DecodeContext &ctx, std::string *error);
bool DecodeIdxsub(const Track &track, DecodeContext &ctx, std::string *error);
bool DecodeAss(const Track &track, DecodeContext &ctx, std::string *error);

// Runs the family's driver for @p track and flushes the last event.
bool DecodeTrack(const Track &track, DecodeContext &ctx, std::string *error);

// Why a chosen matrix or range cannot apply to @p track, "" when it can:
// DVD and ASS colours are RGB already, the first generation has no choice.
std::string ColourChoiceProblem(const Track &track, bool legacy);

// True when any captured line is an error (level 2 or below).
bool HasErrorLine(const std::vector<LogLine> &lines);

}  // namespace tool

#endif  // SUBDEC_TOOL_DECODERS_H
