/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — Blu-ray PGS (Presentation Graphic Stream) subtitle decoder.
 *
 * Packets are fed in stream order into a decoder handle; each finished
 * display set gives one bitmap of palette indices with a 256-colour ARGB
 * palette, its position, size, the video size and the caller's time stamp.
 * The handle keeps the display set being gathered and the last subtitle.
 *
 * The records below are shared with the player: their field order and
 * natural alignment are fixed on the 32-bit target. Integers in them are in
 * the machine's byte order.
 */
#ifndef SUBDEC_PGS_H
#define SUBDEC_PGS_H

#include <stdint.h>

#include "subdec/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 64-bit time stamp sits on an 8-byte boundary on every target, also
 * where the C ABI would align 64-bit integers in records to 4 only. */
#if defined(__GNUC__) || defined(__clang__)
#define SUBDEC_PGS_ALIGN8 __attribute__((aligned(8)))
#else
#define SUBDEC_PGS_ALIGN8
#endif

/** The pixel half of a subtitle. */
typedef struct PgsBitmapData {
  uint32_t reserved;             /**< always 0 */
  uint32_t size;                 /**< bytes at pixels: pixels decoded, at most width * height */
  int64_t pts SUBDEC_PGS_ALIGN8; /**< time stamp of the packet that carried the presentation */
  uint8_t *pixels;               /**< one palette index per byte, rows of width bytes; malloc */
} PgsBitmapData;

/** The geometry and colour half of a subtitle. */
typedef struct PgsBitmapFormat {
  uint32_t x;           /**< position of the composition object that shows the delivered object (the
                            first composition object when none names it); 0 when outside the video */
  uint32_t y;           /**< vertical position, as x */
  uint32_t width;       /**< object width in pixels (also the row stride of pixels) */
  uint32_t height;      /**< object height in lines */
  uint32_t video_width; /**< video width the subtitle was authored for */
  uint32_t video_height;   /**< video height the subtitle was authored for */
  uint32_t bits_per_pixel; /**< always 8 */
  uint32_t bits_per_color; /**< always 32 */
  uint32_t color_count;    /**< entries at palette: 256 */
  uint32_t *palette;       /**< colour words: alpha bits 24-31, red 16-23, green 8-15, blue 0-7 */
  void *reserved;          /**< always NULL */
} PgsBitmapFormat;

/** The output record of PgsSubDecode, owned by the caller. */
typedef struct PgsSubData {
  PgsBitmapData data;     /**< the bitmap, its size and time stamp */
  PgsBitmapFormat format; /**< geometry and palette */
} PgsSubData;

/** The decoder handle. Opaque: only the functions below look inside. */
typedef struct PGSDecode_Handle PGSDecode_Handle;

/**
 * Creates a decoder handle.
 *
 * @param handle where to store the new handle
 * @return 0 the handle was created and stored in *handle;
 *         1 @p handle is NULL or the allocation failed (nothing is stored).
 * @note The caller owns the handle until PgsSubDecDelete.
 */
SUBDEC_API int32_t PgsSubDecCreate(PGSDecode_Handle **handle);

/**
 * Releases a handle and everything it holds. May run on another thread than a
 * PgsSubDecode of the same handle: it then waits, in 20 ms sleeps, until no
 * decode is inside the handle. A decode that begins while the delete is
 * waiting is refused.
 *
 * The handshake covers only decodes that are inside the handle or enter it
 * while the delete waits. Once PgsSubDecDelete has returned, the handle's
 * memory is freed: a PgsSubDecode (or a second PgsSubDecDelete) that starts
 * after that point reads freed memory, and nothing in the library can detect
 * it. The caller must make sure no call on the handle starts after the
 * delete returns (for instance by clearing its own pointer to the handle
 * before deleting, under the caller's lock).
 *
 * @param handle the handle
 * @return 0 the handle and its blocks were released;
 *         1 @p handle is NULL, or a delete of it has already begun.
 * @note After a result of 0 the handle no longer exists; no call may use it.
 */
SUBDEC_API int32_t PgsSubDecDelete(PGSDecode_Handle *handle);

/**
 * Feeds one PGS packet (one or more whole segments: type, 16-bit length,
 * payload) into the handle. Calls on one handle are made one at a time.
 *
 * @param handle the handle
 * @param data   the packet's bytes
 * @param len    the packet's length in bytes; 3 or more
 * @param pts    the packet's time stamp, passed through unchanged
 * @param out    output record, may be NULL (display sets are then still
 *               gathered and remembered, but nothing is delivered)
 * @return 2 a display set was finished in this call and @p out was filled;
 *         1 the call was refused (NULL handle or data, len 2 or less, delete
 *           begun), a display set was finished but could not be delivered, or
 *           the last segment handled in this call failed;
 *         0 otherwise (the last segment handled succeeded, or none was).
 * Objects wider or taller than 4096 pixels are refused (with a log line)
 * and the display set they belong to is not delivered as new; an object
 * larger than the video but within 4096 x 4096 is decoded after a warning.
 * The handle holds at most the bitmap of the display set being decoded and
 * the last subtitle's bitmap (each at most 4096 x 4096 bytes), one released
 * block of at most 2 MiB kept for the next object, the reassembly buffer of
 * an object spread over segments (at most 10 MiB) and two palettes; a call
 * adds the caller's copy. One call fills at most one bitmap, however many
 * objects its packet carries.
 *
 * @note After a result of 2, out->data.pixels (NULL when the display set
 *       clears the screen) and out->format.palette are malloc blocks that
 *       belong to the caller, who releases them with free(). Before the next
 *       call with the same record the caller takes them out: the decoder
 *       overwrites the record without releasing what it held, except that a
 *       finished display set without objects releases out->data.pixels.
 */
SUBDEC_API int32_t PgsSubDecode(PGSDecode_Handle *handle, const uint8_t *data, uint32_t len,
                                int64_t pts, PgsSubData *out);

/**
 * Reads one byte at the cursor and advances it by 1.
 *
 * @param cursor pointer to the read position
 * @return the byte, 0..255
 * @note Unchecked: the caller guarantees that the byte exists.
 */
SUBDEC_API uint32_t PgsBinaryReadByte(const uint8_t **cursor);

/**
 * Reads a big-endian 16-bit value at the cursor and advances it by 2.
 *
 * @param cursor pointer to the read position (need not be aligned)
 * @return first byte * 256 + second byte
 * @note Unchecked: the caller guarantees that the 2 bytes exist.
 */
SUBDEC_API uint32_t PgsBinaryReadBe16(const uint8_t **cursor);

/**
 * Reads a big-endian 24-bit value at the cursor and advances it by 3.
 *
 * @param cursor pointer to the read position
 * @return the three bytes, most significant first
 * @note Unchecked: the caller guarantees that the 3 bytes exist.
 */
SUBDEC_API uint32_t PgsBinaryReadBe24(const uint8_t **cursor);

/**
 * Reads a big-endian 32-bit value at the cursor and advances it by 4.
 *
 * @param cursor pointer to the read position (need not be aligned)
 * @return the four bytes, most significant first
 * @note Unchecked: the caller guarantees that the 4 bytes exist.
 */
SUBDEC_API uint32_t PgsBinaryReadBe32(const uint8_t **cursor);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_PGS_H */
