// The text header of a VobSub track (.idx, or Matroska's codec private data).
#ifndef SUBDEC_TOOL_IDX_HEADER_H
#define SUBDEC_TOOL_IDX_HEADER_H

#include <cstdint>
#include <string>

namespace tool {

struct IdxHeader {
  bool has_palette = false;
  uint32_t palette[16] = {0};  // 0xRRGGBB as written in the text
  int width = 0, height = 0;   // from "size:", 0 when absent
};

IdxHeader ParseIdxHeader(const std::string &text);

}  // namespace tool

#endif  // SUBDEC_TOOL_IDX_HEADER_H
