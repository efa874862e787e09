// SPDX-License-Identifier: BSD-2-Clause
// The program built without Tesseract: `subdec ocr` says what is missing.
#include <cstdio>

#include "tools/subdec/convert_commands.h"

namespace conv {

int RunOcr(const tool::ParsedArgs &) {
  fputs("subdec ocr: this build has no OCR: install libtesseract-dev and rebuild\n", stderr);
  return 1;
}

}  // namespace conv
