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

// Recognises every picture of @p track on @p threads threads (0: all cores);
// @p progress(done, total) is called from the calling thread.
bool RecogniseTrack(const CaptionTrack &track, const std::string &language,
                    const std::string &data_dir, int threads,
                    const std::function<void(size_t, size_t)> &progress,
                    std::vector<OcrText> *texts, std::string *error);

// An SRT cue's text: lines joined by newlines, italic lines in <i>..</i>.
std::string CueText(const OcrText &text);

}  // namespace conv

#endif  // SUBDEC_CONVERT_OCR_ENGINE_H
