// Reading a bitmap track for convert and ocr: demux, pick the stream,
// decode it through the program's decode path, make captions.
#ifndef SUBDEC_CONVERT_INPUT_H
#define SUBDEC_CONVERT_INPUT_H

#include <string>
#include <vector>

#include "caption.h"

namespace conv {

struct InputOptions {
  std::string file;
  int stream = -1;       // -1: by language, else the first bitmap stream
  std::string language;  // container tag to prefer when no stream is named
  bool quiet = false;
  bool verbose = false;
  CaptionOptions captions;
};

// False with @p error (one line, no "subdec: ") when the file cannot be read,
// the stream is missing or not a bitmap track.
bool LoadCaptions(const InputOptions &options, CaptionTrack *track, int *stream_number,
                  std::vector<std::string> *notes, std::string *error);

// "90", "1:30", "0:01:30.5" in seconds; false when not a time.
bool ParseTime(const std::string &text, int64_t *ms);

// Whether stderr is a terminal the progress bar may draw on.
bool ProgressWanted(bool quiet);

}  // namespace conv

#endif  // SUBDEC_CONVERT_INPUT_H
