// SPDX-License-Identifier: BSD-2-Clause
// Text recognition with Tesseract: one engine per thread, pictures spread
// over every core, results kept in the pictures' order.
#ifndef SUBDEC_CONVERT_OCR_ENGINE_H
#define SUBDEC_CONVERT_OCR_ENGINE_H

#include <functional>
#include <string>
#include <vector>

#include "caption.h"

namespace conv {

// Tesseract's name for a language given as the user or a container writes
// it ("fre", "fr", "fra+eng"); empty with @p error for a code it has none for.
std::string OcrLanguage(const std::string &code, std::string *error);

// The folder holding "<lang>.traineddata" for every part of @p language;
// empty with @p error naming the Debian package to install.
std::string FindLanguageData(const std::string &language, std::string *error);

struct OcrText {
  std::vector<std::string> lines;
  std::vector<bool> italic;  // per line
};

// Engines on worker threads, fed one caption at a time: at most a few
// pictures in flight per worker, results handed back in the captions' order
// on the calling thread, each caption's pixels released once read.
class OcrPool {
 public:
  // The caption (its pixels gone) and its text, in order.
  using Ready = std::function<bool(const Caption &caption, const OcrText &text)>;

  OcrPool();
  ~OcrPool();  // stops the workers
  // Starts @p threads engines (at least one); false with @p error when the
  // language does not load.
  bool Start(const std::string &language, const std::string &data_dir, int threads,
             std::string *error);
  // Queues @p caption, waiting while too many are in flight and handing on
  // what is done meanwhile. False when @p ready refused or a stop signal came.
  bool Submit(Caption &&caption, const Ready &ready);
  // Waits for every queued caption and hands them on.
  bool Drain(const Ready &ready);

 private:
  struct State;
  bool HandOn(const Ready &ready, bool all);
  State *state_;
};

// An SRT cue's text: lines joined by newlines, italic lines in <i>..</i>.
std::string CueText(const OcrText &text);

}  // namespace conv

#endif  // SUBDEC_CONVERT_OCR_ENGINE_H
