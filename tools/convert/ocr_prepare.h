// SPDX-License-Identifier: BSD-2-Clause
// Turning a subtitle picture into what a text recogniser reads best: dark
// text on a plain white ground, large enough, one line at a time, and upright.
#ifndef SUBDEC_CONVERT_OCR_PREPARE_H
#define SUBDEC_CONVERT_OCR_PREPARE_H

#include <cstdint>
#include <vector>

#include "caption.h"

namespace conv {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // 0 black .. 255 white
};

struct TextLine {
  GreyImage image;  // scaled, upright, padded
  bool italic = false;
  double slant = 0;  // horizontal shift per line of height that made it upright
};

struct PreparedPicture {
  bool light_text = false;  // the text was lighter than its outline: inverted
  double scale = 1;
  std::vector<TextLine> lines;  // top to bottom
};

// Flattened onto a ground that contrasts with the text body, inverted when
// the body is light, cut into lines at blank rows, each line scaled so that
// it is at least @p min_line_height pixels high and its slant measured and
// taken out.
PreparedPicture PrepareForOcr(const Region &picture, int min_line_height = 72);

// The shear (shift per row) under which the ink's columns are sharpest;
// italic text leans by roughly 0.2.
double MeasureSlant(const GreyImage &line);

}  // namespace conv

#endif  // SUBDEC_CONVERT_OCR_PREPARE_H
