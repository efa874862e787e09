/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — DVB subtitle page decoder (EN 300 743), the handle that keeps the page.
 *
 * Which DVB decoder to use: this one. Broadcasts send a page once and then
 * only what changes (an object, a region, a CLUT), and they take a subtitle
 * down with a page that lists no region. DvbsubtDecode (subdec/dvb.h) starts
 * every payload from nothing, so such updates come out blank and clearing
 * pages come out as nothing at all; it stays for players built against it.
 * A DvbsubtPage handle keeps the display definition, the page, its regions
 * with their pixels and the CLUTs from one payload to the next, and reports
 * every displayed page, the empty one included.
 *
 * One handle per subtitle service (composition page id + ancillary page id):
 * segments of other pages are skipped, so services sharing one PID are
 * decoded apart by giving each its own handle. A handle is used by one thread
 * at a time; different handles may be used on different threads at once.
 *
 * Output per displayed page: every visible region with its display position,
 * size, 8-bit palette-index pixels and its own 256-entry RGBA palette
 * (red, green, blue, alpha; alpha = 255 - T, so 0 is fully transparent, for
 * the default tables too). Pixels and palettes are lent: they point into the
 * handle and stay valid until the next call on the handle (decode, reset,
 * colour space or delete). Copy them if the picture must outlive that.
 *
 * Acquisition: a handle shows nothing of a service until it has acquired
 * its page, after create and after DvbsubtPageReset: by a page in the
 * acquisition point or mode change state, or by a normal-case page that is
 * whole (every region it lists defined and filled or drawn into since the
 * handle started, every bitmap object each region names drawn there since
 * the region was last cleared, and a CLUT received for every one of them; a
 * page that lists no region is whole). Until then a page composition gives
 * SUBDEC_RESULT_NONE with a trace line saying what is missing, but all it
 * brings (regions, objects, CLUTs) is kept, so a service joined mid-stream
 * is shown as soon as its missing CLUT arrives, with the pixels kept.
 *
 * Damage stays local. An object's field (top or bottom) ends where its data
 * turns bad: an unknown or reserved data type, a code or map table that runs
 * past the field's length, a line that runs past the region's right edge
 * (what fits is written) or a code string that starts below the region.
 * What the field drew before stays, nothing after is drawn, a warning names
 * the object, the field and the place, and the region is damaged until it is
 * next cleared (filled, new or resized). Field lengths beyond the object
 * segment are cut to it, and damage the region the same way. A page showing
 * a damaged region has bDamaged set.
 *
 * A payload cut short: a segment whose declared length (or header) passes
 * the payload's end, or a payload that ends after a page composition
 * without the end of display set segment. Its page is shown only when it is
 * whole (as above, CLUTs aside): then with bDamaged set when a segment was
 * cut (data was lost), as a normal page when only the end segment was
 * missing. Otherwise nothing is output and what is on screen stays (a
 * warning says what is missing); a payload with the same time stamp that
 * follows (both without one count as the same) may complete the display set (it is then output at
 * its end, or at its end segment), and one with another time stamp drops it. So the last, truncated
 * packet of a capture never gives an empty page that takes the subtitle down early.
 *
 * Colours: CLUT entries are converted from limited-range Y, Cr, Cb with the
 * ITU-R BT.601 matrix unless DvbsubtPageSetColourSpace chose another matrix
 * or the full range; Y 0 stays fully transparent whatever the choice. The
 * default tables are given in RGB and no choice changes them. Every page
 * says the matrix and range all its palettes were converted with.
 *
 * Memory cap: a handle holds a fixed part of 185,880 bytes on 32-bit ARM
 * (187,944 on 64-bit targets: regions, CLUTs with the entries as sent, the
 * page, the call's object list) plus region pixels of at most the display's
 * area and, while an object is drawn into more than one place, one scratch
 * picture of at most the display's area. So at most 185,880 + 2 x 414,720 =
 * 1,015,320 bytes for the default 720x576 display, 4,333,080 bytes for a
 * 1920x1080 service and 17,880,600 bytes for the largest display accepted
 * (4096x2160), at every moment of a call: a buffer is released before a
 * larger one is taken, and a display definition that shrinks the display
 * releases what no longer fits. Buffers within the cap are kept across mode
 * changes and across DvbsubtPageReset for reuse; after a reset the cap is
 * that of the last display defined until the next display definition (the
 * default display's when there was none), so a seek in an HD service takes
 * no new buffers and touches no fresh memory. A region,
 * a display definition or a CLUT that would pass these limits is refused
 * with a log line; the handle stays usable.
 *
 * Work budget of one DvbsubtPageDecode (payloads up to 64 KB): each payload
 * byte is read once and an object's pixel data once per region depth (2, 4,
 * 8) and field (a bottom field that repeats the top reads it again), so at
 * most 7 reads per payload byte; pixels written are at most 852 per payload
 * byte (an object is decoded once per depth however many places list it,
 * and only its last segment in the payload) plus 3 displays' area: one for
 * region fills (a fill is written once, when the region is drawn into or
 * shown, never when a later segment of the payload hides it, and around
 * the lines an object drawn straight into it writes) and two for
 * copies of objects drawn in several places (past that, further places are
 * left undrawn with a log line).
 */
#ifndef SUBDEC_DVB_PAGE_H
#define SUBDEC_DVB_PAGE_H

#include <stdint.h>

#include "subdec/colour_space.h"
#include "subdec/export.h"
#include "subdec/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 64-bit time stamp sits on an 8-byte boundary on every target, also
 * where the C ABI would align 64-bit integers in records to 4 only. */
#if defined(__GNUC__) || defined(__clang__)
#define SUBDEC_DVB_PAGE_ALIGN8 __attribute__((aligned(8)))
#else
#define SUBDEC_DVB_PAGE_ALIGN8
#endif

/** No presentation time stamp known for a payload. */
#define DVBSUBT_PAGE_NO_PTS INT64_MIN

/** Limits of one handle. */
#define DVBSUBT_PAGE_REGION_MAX 64  /**< regions held per service */
#define DVBSUBT_PAGE_CLUT_MAX 16    /**< CLUTs held per service */
#define DVBSUBT_PAGE_OBJECT_MAX 64  /**< object references per region */
#define DVBSUBT_PAGE_DISPLAY_W 4096 /**< widest display accepted */
#define DVBSUBT_PAGE_DISPLAY_H 2160 /**< tallest display accepted */

/** One visible region of a displayed page. */
typedef struct DvbsubtPageRegion {
  uint16_t u16X;            /**< horizontal position on the display */
  uint16_t u16Y;            /**< vertical position on the display */
  uint16_t u16Width;        /**< pixels per line shown (cut at the display's right edge) */
  uint16_t u16Height;       /**< lines shown (cut at the display's bottom edge) */
  uint16_t u16Stride;       /**< bytes from one pixel line to the next (the region's width) */
  uint8_t u8RegionId;       /**< region id of the stream */
  uint8_t u8Depth;          /**< the region's pixel depth: 2, 4 or 8 */
  const uint8_t *pu8Pixels; /**< u16Height lines of u16Stride bytes, one palette index each; lent */
  const uint8_t *pu8Palette; /**< 256 entries of red, green, blue, alpha (1024 bytes); lent */
} DvbsubtPageRegion;

/** A displayed page, filled by DvbsubtPageDecode. */
typedef struct DvbsubtPage {
  int64_t s64Pts SUBDEC_DVB_PAGE_ALIGN8; /**< the time stamp passed with the payload (90 kHz) */
  uint32_t u32TimeOutMs;     /**< page time-out: the page comes down at the latest then */
  uint16_t u16DisplayWidth;  /**< display the positions refer to (default 720) */
  uint16_t u16DisplayHeight; /**< (default 576) */
  uint8_t bChanged;          /**< 1 when anything shown differs from the previous page output */
  uint8_t bTimedOut;         /**< 1 for the empty page that follows a passed time-out */
  uint8_t u8PageState;       /**< 0 normal case, 1 acquisition point, 2 mode change */
  uint8_t u8PageVersion;     /**< page version of the stream */
  uint32_t u32RegionNum;     /**< regions at pstRegion; 0 = empty page: take the subtitle down */
  const DvbsubtPageRegion *pstRegion; /**< the visible regions in the page's order; lent */
  uint8_t u8Matrix;   /**< SUBDEC_MATRIX_* the palettes were converted with (never auto) */
  uint8_t u8Range;    /**< SUBDEC_RANGE_* they were converted from */
  uint8_t bDamaged;   /**< 1: a shown region holds an object field cut by damage, or the
                           payload lost a segment; what could be decoded is shown */
  uint8_t u8Reserved; /**< 0 */
} DvbsubtPage;

/** The decoder handle. Opaque: only the functions below look inside. */
typedef struct DvbsubtPageHandle DvbsubtPageHandle;

/**
 * Creates a handle for one subtitle service.
 *
 * @param u16CompositionPageId page id of the service's page composition
 * @param u16AncillaryPageId   page id of its shared CLUTs and objects (the same
 *                             id when the service has none)
 * @param ppstHandle           where the handle is written (NULL on failure);
 *                             the caller owns it until DvbsubtPageDelete
 * @return 0 created; SUBDEC_RESULT_BAD_ARGUMENT for a NULL @p ppstHandle;
 *         SUBDEC_RESULT_NO_MEMORY when the allocation failed.
 */
SUBDEC_API int32_t DvbsubtPageCreate(uint16_t u16CompositionPageId, uint16_t u16AncillaryPageId,
                                     DvbsubtPageHandle **ppstHandle);

/**
 * Decodes one PES payload: the PES data field from the first sync byte (0x0F)
 * on, with or without the 0xFF end marker; the data identifier and stream id
 * removed.
 *
 * A page is output when the payload's display set ends (end of display set
 * segment, or the payload's end after a page composition) once the page is
 * acquired and unless the payload was cut short with the page incomplete
 * (see the top of this header), and as an empty page with bTimedOut set when
 * a payload arrives after the shown page's time-out has passed (by @p
 * s64Pts) without a new page of its own.
 *
 * @param pstHandle the handle
 * @param pu8Data   the payload (NULL only with @p u32Len 0)
 * @param u32Len    its length in bytes
 * @param s64Pts    its presentation time stamp in 90 kHz units, or DVBSUBT_PAGE_NO_PTS
 * @param pstPage   where a displayed page is written
 * @return SUBDEC_RESULT_OUTPUT (1): a page was written to *pstPage (its
 *         pointers lent until the next call);
 *         SUBDEC_RESULT_NONE (0): nothing to display for this payload (*pstPage
 *         untouched);
 *         SUBDEC_RESULT_BAD_ARGUMENT: a NULL handle or page, or NULL data with a
 *         nonzero length (the handle unchanged).
 * @note Damaged or hostile data is never an error result: what can be used is
 *       used, the rest is skipped with a log line.
 */
SUBDEC_API int32_t DvbsubtPageDecode(DvbsubtPageHandle *pstHandle, const uint8_t *pu8Data,
                                     uint32_t u32Len, int64_t s64Pts, DvbsubtPage *pstPage);

/**
 * Forgets everything the handle holds (after a seek or a channel change): the
 * display definition, page, regions, CLUTs and the shown page. The page ids
 * stay, and so do pixel buffers within the area of the last display defined
 * (see the memory cap above), for reuse.
 *
 * @return 0; SUBDEC_RESULT_BAD_ARGUMENT for a NULL handle.
 */
SUBDEC_API int32_t DvbsubtPageReset(DvbsubtPageHandle *pstHandle);

/**
 * Chooses the colour space CLUT entries are converted with: @p u32Matrix one
 * of SUBDEC_MATRIX_* (subdec/colour_space.h; SUBDEC_MATRIX_AUTO is BT.601),
 * @p u32Range one of SUBDEC_RANGE_*. A new handle has automatic and limited.
 * The choice holds for every page output after the call: the CLUTs the handle
 * holds are converted again from the entries as sent (the pages count as
 * changed), and later CLUT segments are converted with it. It is kept across
 * DvbsubtPageReset, like the page ids. Palettes lent before the call are
 * converted in place.
 *
 * @return 0 done; SUBDEC_RESULT_BAD_ARGUMENT a NULL handle or an unknown
 *         matrix or range (the handle unchanged).
 */
SUBDEC_API int32_t DvbsubtPageSetColourSpace(DvbsubtPageHandle *pstHandle, uint32_t u32Matrix,
                                             uint32_t u32Range);

/**
 * Releases the handle and everything it holds; lent pointers become invalid.
 * NULL is accepted and does nothing.
 */
SUBDEC_API void DvbsubtPageDelete(DvbsubtPageHandle *pstHandle);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_DVB_PAGE_H */
