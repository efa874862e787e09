/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — DVB subtitle decoder (EN 300 743), first generation.
 *
 * One PES payload in per call, at most one composed 8-bit palettised bitmap
 * out, delivered through a callback. Nothing survives from one call to the
 * next, so calls on different payloads may run on different threads at once.
 *
 * New players should use the page handle of subdec/dvb_page.h instead:
 * broadcasts update a page by sending only what changed and clear it with a
 * page that lists no region, and a decoder that keeps nothing between calls
 * shows such updates blank and never reports the clearing. DvbsubtDecode
 * stays as it is for players built against it.
 *
 * The records below are shared with the player: their field order and widths
 * are fixed on the 32-bit target. Integers in them are in the machine's byte
 * order; palettes are arrays of bytes.
 */
#ifndef SUBDEC_DVB_H
#define SUBDEC_DVB_H

#include <stdint.h>

#include "subdec/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The composed page as the decoder hands it to the callback. Built on the
 *  decoder's stack: valid only while the callback runs. */
typedef struct SubtDisplayInfo {
  uint16_t u16X;             /**< horizontal position of the bitmap on the display */
  uint16_t u16Y;             /**< vertical position (top of the first region) */
  uint16_t u16Width;         /**< bitmap width in pixels, also its row stride; 0 = empty page */
  uint16_t u16Height;        /**< bitmap height in lines; 0 = empty page */
  uint8_t *pu8Palette;       /**< entries of 4 bytes: red, green, blue, fourth byte (see below) */
  uint8_t u8BitDepth;        /**< bits per bitmap pixel: always 8 */
  uint16_t u16PaletteItem;   /**< palette size in bytes: 16, 64, 256 or 1024 */
  uint32_t u32Duration;      /**< display duration in milliseconds */
  uint32_t u32DataLen;       /**< bytes laid out into the bitmap */
  uint8_t *pu8Data;          /**< the bitmap, one palette index per byte; NULL = none */
  uint16_t u16DisplayWidth;  /**< width of the display the position refers to */
  uint16_t u16DisplayHeight; /**< height of that display */
} SubtDisplayInfo;

/** The caller's copy of a decoded page, filled by DvbsubtCallback. */
typedef struct DvbsubtOutput {
  uint32_t u32X;             /**< horizontal position on the display */
  uint32_t u32Y;             /**< vertical position on the display */
  uint32_t u32Width;         /**< bitmap width in pixels (row stride); 0 = empty page */
  uint32_t u32Height;        /**< bitmap height in lines; 0 = empty page */
  uint32_t u32DisplayWidth;  /**< display width */
  uint32_t u32DisplayHeight; /**< display height */
  uint32_t u32Duration;      /**< display duration in milliseconds */
  uint32_t u32BitDepth;      /**< bits per bitmap pixel: 8 */
  uint8_t au8Palette[1024];  /**< palette bytes; only the first u16PaletteItem are written */
  uint8_t *pu8Data;          /**< the bitmap, now the caller's (free); NULL = none */
} DvbsubtOutput;

/** Output callback: @p pArg is DvbsubtDecode's third argument. Returns 0 when
 *  it took the bitmap over, nonzero otherwise. */
typedef int32_t (*DvbsubtCallbackFn)(void *pArg, SubtDisplayInfo *pstInfo);

/*
 * Palette bytes: entries taken from a CLUT definition segment carry 255 - T
 * in their fourth byte (0xFF opaque); the default tables carry T itself
 * (0 opaque). A page whose regions have no CLUT of their own shows a default
 * table. The two forms are passed on as they are.
 */

/**
 * Decodes one DVB subtitle PES payload and hands the page to DvbsubtCallback.
 *
 * @param pu8Data PES data from the first segment's sync byte (0x0F) on,
 *                normally ending with the 0xFF end marker; the data identifier
 *                and stream id must be removed. NULL is taken as empty.
 * @param u32Len  bytes at @p pu8Data
 * @param pArg    passed to the callback; with DvbsubtCallback a DvbsubtOutput
 * @return 0  the payload was decoded up to the composition (also when the
 *            composition or the callback failed; see the log);
 *         -1 no usable segment, a malformed display definition or object, a
 *            region that does not fit, or an allocation failure.
 * @note The callback runs at most once, on this thread, inside the call. When
 *       it returns 0 the bitmap belongs to the caller (free); in every other
 *       case the decoder releases it before returning.
 */
SUBDEC_API int32_t DvbsubtDecode(const uint8_t *pu8Data, uint32_t u32Len, void *pArg);

/**
 * The default callback: copies the page into a DvbsubtOutput.
 *
 * @param pArg    the caller's DvbsubtOutput
 * @param pstInfo the page
 * @return 0  copied; the bitmap is now the caller's through pu8Data;
 *         -1 a NULL argument, or a palette size of 0 or above 1024 (the
 *            position and size fields are then written, palette and pu8Data not).
 * @note au8Palette bytes past the palette size keep their former contents.
 */
SUBDEC_API int32_t DvbsubtCallback(void *pArg, SubtDisplayInfo *pstInfo);

/**
 * The default CLUT of EN 300 743 for a pixel depth.
 *
 * @param u32Depth bits per pixel: 2, 4 or 8
 * @return the read-only table (4 bytes per entry), or NULL for any other depth.
 * @note The table is constant data shared by all callers; do not free it.
 */
SUBDEC_API const uint8_t *GetXBitDefaultClut(uint32_t u32Depth);

/**
 * Size of the default CLUT for a pixel depth.
 *
 * @param u32Depth bits per pixel: 2, 4 or 8
 * @return 16, 64 or 1024 bytes; 0 for any other depth.
 */
SUBDEC_API uint32_t GetXBitDefaultClutSize(uint32_t u32Depth);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_DVB_H */
