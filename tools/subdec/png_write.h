// RGBA pictures as PNG files.
#ifndef SUBDEC_TOOL_PNG_WRITE_H
#define SUBDEC_TOOL_PNG_WRITE_H

#include <string>

#include "track.h"

namespace tool {

// Writes @p picture to @p path; false (with @p error set) when it cannot.
bool WritePng(const std::string &path, const Picture &picture, std::string *error);

}  // namespace tool

#endif  // SUBDEC_TOOL_PNG_WRITE_H
