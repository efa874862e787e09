// Run-length decoding of a gathered object into a bitmap of palette indices,
// through the shared loop of pgs/rle.cc; the first generation's line message
// is logged from its hook.
#include <stdlib.h>

#include "host/checked.h"
#include "host/log.h"
#include "pgs/decoder.h"
#include "pgs/rle.h"

namespace subdec {
namespace pgs {
namespace {

void PgssubDecodeCheckLine(void *, uint32_t written, uint32_t line, uint32_t width) {
  SUBDEC_LOG(SUBDEC_LOG_TRACE, "PgssubDecodeCheckLine",
             "Decoded %u pixels, when line:%u should be %u pixels\n", written % width, line, width);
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

PgsRleResult PgssubDecodeRle(const uint8_t *rle, uint32_t rleLen, uint8_t *pixels, uint32_t width,
                             uint32_t height) {
  return PgsRleDecode(rle, rleLen, pixels, width, height, PgssubDecodeCheckLine, nullptr);
}

}  // namespace pgs
}  // namespace subdec
