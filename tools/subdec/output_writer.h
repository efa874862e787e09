// SPDX-License-Identifier: BSD-2-Clause
// The sink of `subdec decode`: each event's pictures go to PNG files as the
// event arrives (their pixels are dropped then), and the event is appended
// to events.json, index.html and, for text, subtitles.srt, all inside the
// working folder of an OutputDir.
#ifndef SUBDEC_TOOL_OUTPUT_WRITER_H
#define SUBDEC_TOOL_OUTPUT_WRITER_H

#include <cstdio>
#include <string>

#include "event_sink.h"
#include "output_dir.h"
#include "report.h"

namespace tool {

class OutputWriter : public EventSink {
 public:
  // @p images false writes no PNG files (and no thumbnails).
  OutputWriter(OutputDir *dir, const TrackSummary &summary, bool images);
  ~OutputWriter() override;
  bool Begin();
  bool Add(Event &&ev) override;
  // Writes the ends of the files and closes them.
  bool End();

  size_t events() const { return events_; }
  size_t pictures() const { return pictures_; }
  size_t damaged() const { return damaged_; }

 private:
  bool Put(FILE *f, const std::string &text);
  bool WritePictures(Event *ev);

  OutputDir *dir_;
  TrackSummary summary_;
  bool images_;
  FILE *json_ = nullptr, *html_ = nullptr, *srt_ = nullptr;
  size_t events_ = 0, pictures_ = 0, damaged_ = 0;
  int cues_ = 0;
};

}  // namespace tool

#endif  // SUBDEC_TOOL_OUTPUT_WRITER_H
