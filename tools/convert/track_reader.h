// SPDX-License-Identifier: BSD-2-Clause
// Reading a bitmap track for convert and ocr: the file and stream chosen the
// way every command of the program chooses them, the track decoded through
// the program's decode path, the events kept as captions.
#ifndef SUBDEC_CONVERT_TRACK_READER_H
#define SUBDEC_CONVERT_TRACK_READER_H

#include <string>
#include <vector>

#include "caption.h"
#include "tools/subdec/cli_options.h"

namespace conv {

struct ReadOptions {
  std::string file;
  int stream = -1;       // -1: the first bitmap stream (in @p language when set)
  std::string language;  // a stream in this language first
  bool quiet = false;
  bool verbose = false;
  bool legacy = false;  // the families' first-generation entry points
  bool forced_only = false;
  bool has_palette = false;  // --palette: DVD tracks drawn with these colours
  uint32_t palette[16] = {0};
  tool::ColourChoice colour;  // --matrix, --range: PGS and DVB palettes
  int64_t start_ms = tool::kNoTime, end_ms = tool::kNoTime;
  CaptionOptions captions;
};

// Decodes the chosen stream and hands its captions to @p sink as they are
// made; @p info describes the track (its captions list stays empty). False
// with @p error (one line) when the file cannot be read, the stream is
// missing or not a bitmap track, the sink failed, a stop signal came
// (tool::StopRequested) or nothing was left to convert.
bool StreamCaptions(const ReadOptions &options, CaptionSink *sink, CaptionTrack *info,
                    int *stream_number, std::vector<std::string> *notes, std::string *error);

// The same with every caption kept in @p track.
bool ReadCaptions(const ReadOptions &options, CaptionTrack *track, int *stream_number,
                  std::vector<std::string> *notes, std::string *error);

// Whether stderr is a terminal the progress bar may draw on.
bool ProgressWanted(bool quiet);

}  // namespace conv

#endif  // SUBDEC_CONVERT_TRACK_READER_H
