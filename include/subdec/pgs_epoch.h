/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — Blu-ray PGS decoder that models the stream's epochs.
 *
 * Which PGS decoder to use: players should use this one. PgsSubDecode
 * (subdec/pgs.h) delivers one bitmap per display set and stays as it is for
 * players built against it; it loses every object but one when a display
 * set shows two (a forced sign above the dialogue, say), applies no
 * cropping and keeps no objects between display sets. This decoder keeps the
 * epoch the way disc players do: objects by id and version, palettes by id,
 * windows, object data split over any number of segments and packets, and
 * gives every composition object of each finished display set as its own
 * picture with its own position, cropping applied and its forced flag.
 *
 * Pixels and palette are lent: they live in the handle and stay valid until
 * the next call on it. A display set that shows objects already decoded
 * (a palette update, a re-shown caption) costs no allocation and no copy.
 * PgsEpochCopyPicture writes a picture into a buffer of the caller's.
 *
 * Colours: each palette entry is converted from limited-range Y'CbCr to
 * full-range ARGB with the ITU-R BT.709 matrix when the video is taller
 * than 576 lines and with ITU-R BT.601 otherwise; alpha is the stream's.
 * PgsEpochSetColourSpace chooses another matrix or the full range; each
 * display set says what its palette was converted with.
 *
 * Limits: a handle keeps at most PGS_EPOCH_OBJECTS_MAX objects,
 * PGS_EPOCH_PALETTES palettes (ids 0..7) and PGS_EPOCH_WINDOWS_MAX windows,
 * objects of at most PGS_EPOCH_SIDE_MAX pixels a side and never larger than
 * the video, PGS_EPOCH_PIXELS_MAX bytes of object pixels and
 * PGS_EPOCH_CODED_MAX bytes of coded object data in all. Anything beyond is
 * refused with a log line and the handle goes on with the rest.
 *
 * Damage stays local. An object whose run-length data breaks (the data
 * ends before its last line, a line end comes after fewer or more pixels
 * than the object is wide, a run would pass the object's last pixel), or
 * whose data is cut short of its declared length (its display set ends, a
 * new object begins, or its payload ends inside its segment before all of
 * it came), is shown as far as it is sound: the pixels before the first
 * fault stay, everything after them is index 0 (transparent in every
 * palette this decoder makes up; a stream's palette defines entry 0 as it
 * likes), a log line names the object and the fault, and each picture
 * that shows it has its bit in PgsDisplaySet.damaged. Data that holds all
 * of the object's pixels and lacks only line ends after them is no damage.
 * Later segments never continue an object whose data was cut.
 *
 * A display set cut short never reaches the screen: a display set is
 * delivered by its end segment alone, so one whose end segment never came
 * (the next presentation segment comes first, or its payload ends inside
 * a segment and nothing more follows) is not shown, with a log line, and
 * what the caller shows stays; in particular a cut clearing display set
 * clears nothing. Its objects stay in the epoch as far as they came, for
 * later display sets to show (marked damaged where their data was cut).
 *
 * Memory: a handle never holds more than PGS_EPOCH_MEMORY_MAX bytes from the
 * host (33,570,816: the two caps above and 16 KiB for the handle itself), at
 * any moment of any call: a buffer is freed before a larger one is taken.
 * Buffers are kept across display sets, epochs and resets for reuse.
 *
 * Work: an object's pixels are written only when a display set delivered to
 * the caller shows it, once per version however many pictures show it; an
 * object replaced, or shown only by display sets no record receives, costs
 * its bytes alone. So one call writes at most PGS_EPOCH_WORK_PER_BYTE bytes
 * (pixels, coded data, palette words) per payload byte, plus the pixels of
 * one delivered display set twice over (cleared when first allocated, then
 * decoded: at most 2 x PGS_EPOCH_PIXELS_MAX; a damaged object's pixels
 * after its first fault a third time, when they are cleared: at most
 * 3 x PGS_EPOCH_PIXELS_MAX) and one palette copy; each
 * segment costs at most a walk over the PGS_EPOCH_OBJECTS_MAX slots.
 *
 * Threads: one handle is used by one thread at a time; different handles
 * may be used on different threads at once (they share constant tables only).
 */
#ifndef SUBDEC_PGS_EPOCH_H
#define SUBDEC_PGS_EPOCH_H

#include <stdint.h>

#include "subdec/colour_space.h"
#include "subdec/export.h"
#include "subdec/result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PGS_EPOCH_PICTURES_MAX 2         /**< composition objects per display set */
#define PGS_EPOCH_OBJECTS_MAX 64         /**< objects kept in one epoch */
#define PGS_EPOCH_PALETTES 8             /**< palette ids 0..7 */
#define PGS_EPOCH_WINDOWS_MAX 2          /**< windows kept in one epoch */
#define PGS_EPOCH_SIDE_MAX 4096          /**< largest object width or height */
#define PGS_EPOCH_PIXELS_MAX (16u << 20) /**< object pixel bytes a handle holds */
#define PGS_EPOCH_CODED_MAX (16u << 20)  /**< coded object bytes a handle holds */
#define PGS_EPOCH_HANDLE_MAX (16u << 10) /**< the handle's own block, at most */
/** Everything a handle holds from the host, at most. */
#define PGS_EPOCH_MEMORY_MAX (PGS_EPOCH_PIXELS_MAX + PGS_EPOCH_CODED_MAX + PGS_EPOCH_HANDLE_MAX)
/** Bytes written per payload byte, at most, beside one display set's pixels. */
#define PGS_EPOCH_WORK_PER_BYTE 16

/** Composition states of a presentation segment. */
#define PGS_EPOCH_STATE_NORMAL 0x00      /**< uses what the epoch holds */
#define PGS_EPOCH_STATE_ACQUISITION 0x40 /**< repeats everything: a place to start after a seek */
#define PGS_EPOCH_STATE_START 0x80       /**< a new epoch: everything held before is dropped */

/** One composition object of a display set, ready to draw. The pointer
 *  comes first so that the record has no padding on 32- or 64-bit targets. */
typedef struct PgsEpochPicture {
  const uint8_t *pixels; /**< palette indices, lent until the next call on the handle */
  uint32_t x;            /**< left edge on the video */
  uint32_t y;            /**< top edge on the video */
  uint32_t width;        /**< pixels per line, after cropping (and after clipping to the video) */
  uint32_t height;       /**< lines */
  uint32_t stride;       /**< bytes from one line of pixels to the next (>= width) */
  uint32_t object_id;    /**< the object shown */
  uint32_t window_id;    /**< the window it is shown in */
  uint32_t forced;       /**< 1: forced on (shown even when subtitles are off) */
  uint32_t cropped;      /**< 1: the composition crops the object */
  uint32_t new_pixels;   /**< 1: pixels the caller has not had: the object or its version is
                              new since the last display set delivered to a record */
} PgsEpochPicture;

/** A finished display set. Everything it points to is lent (see above). */
typedef struct PgsDisplaySet {
  int64_t pts;             /**< time stamp of the packet that carried the presentation */
  const uint32_t *palette; /**< 256 words: alpha bits 24-31, red 16-23, green 8-15, blue 0-7 */
  uint32_t video_width;    /**< video size the positions refer to */
  uint32_t video_height;
  uint32_t composition_number; /**< from the presentation segment */
  uint32_t composition_state;  /**< PGS_EPOCH_STATE_* */
  uint32_t palette_update;     /**< 1: the set only changes the palette of what is shown */
  uint32_t palette_id;         /**< the palette the pictures use */
  uint32_t picture_count;      /**< 0: the screen is to be cleared */
  uint16_t matrix;             /**< SUBDEC_MATRIX_* the palette was converted with (never auto) */
  uint16_t range;              /**< SUBDEC_RANGE_* it was converted from */
  PgsEpochPicture pictures[PGS_EPOCH_PICTURES_MAX];
  uint32_t damaged; /**< bit i set: picture i's object data was damaged (what could be
                         decoded is shown, see above); bits from picture_count on are 0 */
  /** The video's frame rate from the presentation's video descriptor, as a
   *  fraction: its high four bits 1 24000/1001, 2 24/1, 3 25/1, 4 30000/1001,
   *  6 50/1, 7 60000/1001 (the low four are reserved and not looked at);
   *  0/0 for any other code. */
  uint32_t frame_rate_num;
  uint32_t frame_rate_den;
} PgsDisplaySet;

/** The decoder handle. Opaque. */
typedef struct PgsEpochDecoder PgsEpochDecoder;

/**
 * Creates a decoder handle (memory from the host's PlayerMallocZ).
 *
 * @param out where to store the new handle; set to NULL on failure
 * @return 0 created; SUBDEC_RESULT_BAD_ARGUMENT @p out is NULL;
 *         SUBDEC_RESULT_NO_MEMORY the allocation failed.
 */
SUBDEC_API int32_t PgsEpochCreate(PgsEpochDecoder **out);

/**
 * Feeds one PES payload: one or more whole segments (type, 16-bit length,
 * payload), in stream order. A display set may span any number of calls; it
 * is finished by its end segment.
 *
 * @param handle the handle
 * @param data   the payload's bytes
 * @param len    its length in bytes (3 or more)
 * @param pts    the payload's time stamp, passed through unchanged
 * @param out    filled when a display set is finished in this call; may be
 *               NULL (display sets are then gathered all the same, and
 *               their pictures are not decoded)
 * @return SUBDEC_RESULT_OUTPUT a display set was finished and @p out filled
 *           (when segments after its end segment finish another one in the
 *           same call, that one is not delivered: the next display set a
 *           record receives shows the epoch as it is then);
 *         SUBDEC_RESULT_NONE nothing was delivered (also when bad segments
 *           were skipped: they are logged);
 *         SUBDEC_RESULT_BAD_ARGUMENT refused (NULL handle or data, @p len
 *           under 3); the handle is unchanged.
 * @note What @p out points to is lent until the next call on the handle
 *       (decode, reset or delete).
 */
SUBDEC_API int32_t PgsEpochDecode(PgsEpochDecoder *handle, const uint8_t *data, uint32_t len,
                                  int64_t pts, PgsDisplaySet *out);

/**
 * Forgets the epoch and the display set being gathered, as after a seek:
 * the next display set that shows objects must bring them (an acquisition
 * point or an epoch start does). Buffers are kept for reuse, within the cap.
 *
 * @return 0 done; SUBDEC_RESULT_BAD_ARGUMENT @p handle is NULL.
 */
SUBDEC_API int32_t PgsEpochReset(PgsEpochDecoder *handle);

/**
 * Chooses the colour space of the palettes: @p matrix one of SUBDEC_MATRIX_*
 * (subdec/colour_space.h; SUBDEC_MATRIX_AUTO picks by the video's height as
 * described above), @p range one of SUBDEC_RANGE_*. A new handle has
 * automatic and limited. The choice holds from the next palette segment on,
 * across resets; palettes already held are not converted again (their
 * entries keep their colours until a palette segment names them), and a
 * display set reports what its palette's last segment was converted with.
 *
 * @return 0 done; SUBDEC_RESULT_BAD_ARGUMENT a NULL handle or an unknown
 *         matrix or range (the handle unchanged).
 */
SUBDEC_API int32_t PgsEpochSetColourSpace(PgsEpochDecoder *handle, uint32_t matrix, uint32_t range);

/** Releases the handle and everything it holds; NULL is accepted. */
SUBDEC_API void PgsEpochDelete(PgsEpochDecoder *handle);

/**
 * Copies a picture's lent pixels into the caller's buffer: @p height lines
 * of @p width bytes, @p destStride bytes apart.
 *
 * @param picture    a picture of the last delivered display set
 * @param dest       the caller's buffer
 * @param destStride bytes from one line to the next in @p dest (>= width)
 * @param destSize   the buffer's size in bytes
 * @return 0 copied; SUBDEC_RESULT_BAD_ARGUMENT a NULL pointer, or the picture
 *         does not fit.
 */
SUBDEC_API int32_t PgsEpochCopyPicture(const PgsEpochPicture *picture, uint8_t *dest,
                                       uint32_t destStride, uint32_t destSize);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_PGS_EPOCH_H */
