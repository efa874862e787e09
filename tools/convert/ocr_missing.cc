// The program built without Tesseract: `subdec ocr` says what is missing.
#include <cstdio>

#include "commands.h"

namespace conv {

const char kOcrUsage[] = "usage: subdec ocr FILE -o OUT.srt (this build has no OCR)\n";

int RunOcr(const std::vector<std::string> &) {
  fputs("subdec ocr: this build has no OCR: install libtesseract-dev and rebuild\n", stderr);
  return 1;
}

}  // namespace conv
