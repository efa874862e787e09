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
  const uint8_t *at = rle;
  const uint8_t *const end = rle + rleLen;
  while (r.lines < height && at < end) {
    uint32_t run = 1;
    uint32_t colour = *at;
    if (colour != 0) {
      // The common case: one pixel of a non-zero colour in one byte.
      ++at;
    } else {
      // 00 flags [run low] [colour]: bit 6 of flags = long run, bit 7 = coloured.
      const size_t left = static_cast<size_t>(end - at);
      if (left < 2) break;
      const uint32_t flags = at[1];
      const size_t need = 2 + ((flags >> 6) & 1u) + (flags >> 7);
      if (left < need) break;
      run = (flags & 0x40) != 0 ? ((flags & 0x3F) << 8) | at[2] : flags & 0x3F;
      colour = (flags & 0x80) != 0 ? at[need - 1] : 0;
      at += need;
      if (run == 0) {
        PgssubDecodeCheckLine(r.pixels, r.lines, width);
        ++r.lines;
        continue;
      }
    }
    // Runs that would end past the bitmap are dropped whole.
    if (run <= picSize - r.pixels) {
      SUBDEC_MEMSET_S("PgssubDecodeRle", pixels + r.pixels, picSize - r.pixels,
                      static_cast<int>(colour), run);
      r.pixels += run;
    }
  }
  return r;
}

}  // namespace pgs
}  // namespace subdec
