// SPDX-License-Identifier: BSD-2-Clause
#include <utility>

#include "decoders.h"

namespace tool {

// Routes a track to its family's driver and gives that driver its link to the outside:
// DecodeContext pulls packets from the source and passes events to the sink one behind, so an
// event's end can still be set. A sink refusal sets a lasting flag that stops both directions.
bool HasErrorLine(const std::vector<LogLine> &lines) {
  for (const LogLine &l : lines)
    if (l.level > 0 && l.level <= 2) return true;
  return false;
}

std::string ColourChoiceProblem(const Track &track, bool legacy) {
  const bool ycbcr = track.family == Family::kPgs || track.family == Family::kDvb;
  if (!ycbcr)
    return track.codec + " colours are RGB, not Y'CbCr: --matrix and --range do not apply";
  if (legacy) return "the first-generation entry points take no --matrix or --range";
  return "";
}

const Packet *DecodeContext::NextPacket() {
  if (failed_ || source == nullptr || (sink != nullptr && sink->Done())) return nullptr;
  return source->Next();
}

void DecodeContext::Emit(Event &&ev) {
  ev.number = ++count_;
  // Emitting event 2 hands on event 1. After a refusal, events are still numbered and held but no
  // longer reach the sink.
  if (held_ && !failed_ && !sink->Add(std::move(*held_))) failed_ = true;
  held_ = std::make_unique<Event>(std::move(ev));
}

bool DecodeContext::Finish() {
  if (held_ && !failed_ && !sink->Add(std::move(*held_))) failed_ = true;
  held_.reset();
  return !failed_;
}

bool DecodeTrack(const Track &track, DecodeContext &ctx, std::string *error) {
  bool ok = false;
  switch (track.family) {
    case Family::kDvb:
      ok = DecodeDvb(track, ctx, error);
      break;
    case Family::kPgs:
      ok = DecodePgs(track, ctx, error);
      break;
    case Family::kIdxsub:
      ok = DecodeIdxsub(track, ctx, error);
      break;
    case Family::kAss:
      ok = DecodeAss(track, ctx, error);
      break;
    default:
      *error = "unknown subtitle codec " + track.codec;
      return false;
  }
  // Finish runs even when the driver returned false, so the last event is not lost. A sink failure
  // replaces the driver's error text.
  if (!ctx.Finish() || ctx.failed()) {
    *error = ctx.sink->error();
    return false;
  }
  return ok;
}

}  // namespace tool
