// SPDX-License-Identifier: BSD-2-Clause
// What every command does with its FILE and stream options before decoding:
// the .idx/.sub pair, standard input, the stream by number or language, and
// time arguments.
#ifndef SUBDEC_TOOL_INPUT_H
#define SUBDEC_TOOL_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "track.h"

namespace tool {

// The file to hand to the demuxer for @p path: a .sub is read through the
// .idx beside it (which holds its palette and size); an .idx must have its
// .sub. "-" stays standard input. False with @p error (a missing .sub);
// @p warning is set when a .sub has no .idx (@p colours_given: --palette
// supplies its colours, so only its size is unknown).
bool ResolveInput(const std::string &path, std::string *open_path, std::string *error,
                  std::string *warning, bool colours_given = false);

// True when @p a and @p b name the same language: "fra", "fre" and "fr"
// are one (ISO 639-2 B and T codes, ISO 639-1), case ignored.
bool SameLanguage(const std::string &a, const std::string &b);

// The track @p stream (>= 0) or, with @p lang not empty, the first one in
// that language. nullptr with @p error.
const Track *SelectTrack(const std::vector<Track> &tracks, int stream, const std::string &lang,
                         const std::string &input, std::string *error);

// A time in milliseconds: "S", "M:S" or "H:M:S" with an optional fraction
// after "." or "," (00:00:10,000 as SubRip writes it), or one number with a
// unit: "10.5s", "500ms", "2min", "1h". False when it is none of them.
bool ParseTime(const std::string &text, int64_t *ms);

}  // namespace tool

#endif  // SUBDEC_TOOL_INPUT_H
