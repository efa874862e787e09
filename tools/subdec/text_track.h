// SPDX-License-Identifier: BSD-2-Clause
// SubRip and WebVTT tracks: text already, so no library decoder runs; each
// packet becomes a text event with its times, its text kept as it is (tags
// included), and goes to subtitles.srt as the ASS lines do.
#ifndef SUBDEC_TOOL_TEXT_TRACK_H
#define SUBDEC_TOOL_TEXT_TRACK_H

#include <string>

#include "decoders.h"

namespace tool {

// True for a track of plain text cues (libavformat's subrip, webvtt, text).
bool IsPlainTextTrack(const Track &track);
// "text" for those, else the family's own name.
const char *TrackFamilyName(const Track &track);
// Makes one event per packet of @p track and flushes the last one; false
// with @p error when the sink failed.
bool DecodePlainText(const Track &track, DecodeContext &ctx, std::string *error);

}  // namespace tool

#endif  // SUBDEC_TOOL_TEXT_TRACK_H
