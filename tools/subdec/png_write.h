// SPDX-License-Identifier: BSD-2-Clause
// PNG files of decoded pictures (RGBA, 8 bits per channel).
#ifndef SUBDEC_TOOL_PNG_WRITE_H
#define SUBDEC_TOOL_PNG_WRITE_H

#include <string>

#include "track.h"

namespace tool {

bool WritePng(const std::string &path, const Picture &picture, std::string *error);

// @p picture scaled down to fit @p max_w x @p max_h, keeping its shape; each
// pixel the alpha-weighted mean of the pixels it covers.
Picture Thumbnail(const Picture &picture, int max_w, int max_h);

// The smallest part of @p picture that holds every pixel with alpha > 0
// (the whole picture when none has): a 1920-pixel wide region holding one
// line of text gives that line. Its x, y are those of the part on the display.
Picture VisiblePart(const Picture &picture);

}  // namespace tool

#endif  // SUBDEC_TOOL_PNG_WRITE_H
