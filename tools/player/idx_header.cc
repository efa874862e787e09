// SPDX-License-Identifier: BSD-2-Clause
#include "player/idx_header.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace player {

namespace {

// Scans header text line by line for the picture size and palette, then shifts the colours into
// the decoder's layout. Keywords are matched on a lowered copy, values read from the original
// line.
std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

IdxHeader ParseIdxHeader(const std::string &text) {
  IdxHeader header;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string low = Lower(line);
    if (low.compare(0, 5, "size:") == 0) {
      int w = 0, h = 0;
      // A size outside 1 to 8192 is ignored and leaves any earlier one standing.
      if (sscanf(line.c_str() + 5, " %dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 8192 &&
          h <= 8192) {
        header.width = w;
        header.height = h;
      }
    } else if (low.compare(0, 8, "palette:") == 0) {
      const char *p = line.c_str() + 8;
      int n = 0;
      while (n < 16 && *p != '\0') {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r') ++p;
        if (!isxdigit(static_cast<unsigned char>(*p))) break;
        char *end = nullptr;
        unsigned long v = strtoul(p, &end, 16);
        if (end == p) break;
        header.palette[n++] = static_cast<uint32_t>(v & 0xFFFFFF);
        p = end;
      }
      // Set anew by each palette line, so a later partial one switches the palette off.
      header.has_palette = n == 16;
    }
  }
  return header;
}

void IdxDecoderColours(const IdxHeader &header, uint32_t colours[16]) {
  // 0x112233 becomes 0x11223300.
  for (int i = 0; i < 16; ++i) colours[i] = header.has_palette ? header.palette[i] << 8 : 0;
}

}  // namespace player
