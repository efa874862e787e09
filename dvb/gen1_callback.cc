// DvbsubtCallback: the default output callback, a plain copy into the
// caller's DvbsubtOutput. Taking pu8Data hands the bitmap over.
#include "dvb/decoder.h"
#include "host/checked.h"
#include "host/log.h"

// Copies one page's position, size, duration, bit depth and palette into the DvbsubtOutput behind
// pArg and passes the bitmap on by pointer; a return of 0 makes CallCallback drop its own
// reference to a non-null bitmap, while any other return leaves it to be freed with the context.
SUBDEC_API int32_t DvbsubtCallback(void *pArg, SubtDisplayInfo *pstInfo) {
  constexpr const char *kStep = "DvbsubtCallback";
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "dvb subtitle dvbcode OK, data preparing!");
  if (pArg == nullptr || pstInfo == nullptr) return -1;
  auto *out = static_cast<DvbsubtOutput *>(pArg);

  out->u32X = pstInfo->u16X;
  out->u32Y = pstInfo->u16Y;
  out->u32Width = pstInfo->u16Width;
  out->u32Height = pstInfo->u16Height;
  out->u32DisplayWidth = pstInfo->u16DisplayWidth;
  out->u32DisplayHeight = pstInfo->u16DisplayHeight;
  out->u32Duration = pstInfo->u32Duration;
  out->u32BitDepth = pstInfo->u8BitDepth;

  // The count is in bytes: a merged table of 256 entries comes as 1024. A refusal here leaves the
  // fields above already written and pu8Data untouched.
  if (pstInfo->u16PaletteItem == 0 || pstInfo->u16PaletteItem > sizeof(out->au8Palette)) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "PaletteItem valid");
    return -1;
  }
  if (pstInfo->pu8Palette != nullptr) {
    SUBDEC_MEMCPY_S(kStep, out->au8Palette, sizeof(out->au8Palette), pstInfo->pu8Palette,
                    pstInfo->u16PaletteItem);
  }
  // Null for a page without show regions, which still reports its duration.
  out->pu8Data = pstInfo->pu8Data;
  SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "(%4d): (%d,%d), %dx%d :%d  palette:%d %hu", __LINE__,
             static_cast<int>(pstInfo->u16X), static_cast<int>(pstInfo->u16Y),
             static_cast<int>(pstInfo->u16Width), static_cast<int>(pstInfo->u16Height),
             static_cast<int>(pstInfo->u32Duration), static_cast<int>(pstInfo->u8BitDepth),
             pstInfo->u16PaletteItem);
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
