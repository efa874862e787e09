// Run-length decoding of a gathered object into a bitmap of palette indices.
// Runs that would end past width * height are dropped whole; a code whose
// bytes are not all in the gathered data ends decoding.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/decoder.h"

namespace subdec {
namespace pgs {
namespace {

struct RleCode {
  uint32_t bytes;  // 0: the code runs past the data
  uint32_t run;    // pixels; 0 with an escape byte is an end of line
  uint32_t colour;
  bool escaped;  // began with 0x00
};

RleCode ReadCode(const uint8_t *rle, uint32_t len, uint32_t at) {
  RleCode code{0, 0, 0, false};
  uint32_t left = len - at;
  if (rle[at] != 0) return RleCode{1, 1, rle[at], false};
  if (left < 2) return code;
  uint32_t flags = rle[at + 1];
  bool longRun = (flags & 0x40) != 0;
  bool coloured = (flags & 0x80) != 0;
  uint32_t need = 2 + (longRun ? 1u : 0u) + (coloured ? 1u : 0u);
  if (left < need) return code;
  code.bytes = need;
  code.escaped = true;
  code.run = longRun ? ((flags & 0x3F) << 8) | rle[at + 2] : flags & 0x3F;
  code.colour = coloured ? rle[at + need - 1] : 0;
  return code;
}

void PgssubDecodeCheckLine(uint32_t written, uint32_t line, uint32_t width) {
  if (width != 0 && written % width != 0) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubDecodeCheckLine",
               "Decoded %u pixels, when line:%u should be %u pixels\n", written % width, line,
               width);
  }
}

}  // namespace

int32_t PgssubDecodeGetbmpDataBuf(PGSDecode_Handle *hsnd) {
  free(hsnd->cur_data.pixels);
  hsnd->cur_data.pixels = nullptr;
  hsnd->cur_data.size = 0;
  // The format describes the bitmap it travels with.
  hsnd->cur_format.width = hsnd->pgs_data.width;
  hsnd->cur_format.height = hsnd->pgs_data.height;
  uint32_t picSize = hsnd->pgs_data.picSize;
  uint8_t *pixels = picSize == 0 ? nullptr : static_cast<uint8_t *>(malloc(picSize));
  if (pixels == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubParsePictureSegment",
               "Error:invalid picSize, parse picture fail!\n");
    hsnd->picture_flag = -1;
    return 1;
  }
  SUBDEC_MEMSET_S("PgssubDecodeGetbmpDataBuf", pixels, picSize, 0, picSize);
  hsnd->cur_data.pixels = pixels;
  return 0;
}

RleResult PgssubDecodeRle(const uint8_t *rle, uint32_t rleLen, uint8_t *pixels, uint32_t picSize,
                          uint32_t width, uint32_t height) {
  RleResult r{0, 0};
  uint32_t at = 0;
  while (r.lines < height && at < rleLen) {
    RleCode code = ReadCode(rle, rleLen, at);
    if (code.bytes == 0) break;
    at += code.bytes;
    if (code.escaped && code.run == 0) {
      PgssubDecodeCheckLine(r.pixels, r.lines, width);
      ++r.lines;
    } else if (uint64_t{r.pixels} + code.run <= picSize) {
      SUBDEC_MEMSET_S("PgssubDecodeRle", pixels + r.pixels, picSize - r.pixels,
                      static_cast<int>(code.colour), code.run);
      r.pixels += code.run;
    }
  }
  return r;
}

}  // namespace pgs
}  // namespace subdec
