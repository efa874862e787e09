/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — DVD sub-pictures as the disc shows them.
 *
 * Which DVD entry point to use: a player that draws DVD or VobSub subtitles
 * should use this decoder handle. It gives the picture the disc shows: the
 * display area with its right column and bottom line, the four 4-bit
 * contrast values as real alpha (anti-aliased edges stay soft), the caller's
 * colours even when the selected entries are equal, the display position,
 * start and end times, the forced flag, and the colour changes that later
 * control sequences make. IdxsubDecode (subdec/idxsub.h) stays for players
 * built against it: its picture is one line short, its alpha is 0 or 0xFF,
 * and it swaps in built-in colours when the selected ones are equal.
 *
 * One handle per stream; handles on different threads may decode at once.
 * The handle keeps only its pixel buffer between calls: once that buffer has
 * grown to the stream's largest picture, a call allocates nothing.
 *
 * Memory: a handle never holds more than IDXSUB_DECODER_MEMORY_MAX bytes
 * (2,073,856), at any moment of a call: its own block and one pixel buffer
 * of at most IDXSUB_PIXELS_MAX bytes (2,073,600, one 1920 x 1080 display).
 * A display area of more pixels is refused (SUBDEC_RESULT_BAD_DATA, logged);
 * DVD and HD DVD streams stay within it. A buffer that must grow is freed
 * before the larger one is asked for.
 *
 * Work: one IdxsubDecoderDecode reads each byte of the unit at most four
 * times (two passes over the control sequences, whose chain may only move
 * on past what a pass has read, and each field's data once) and writes at
 * most twice the picture's width x height pixels (a buffer that grows comes
 * zeroed from the host, then the picture is drawn once). However often a
 * unit redefines its display area or field offsets, one picture is drawn.
 *
 * Results follow subdec/result.h: SUBDEC_RESULT_OUTPUT when the picture was
 * written; negative codes leave the picture record untouched and the handle
 * usable.
 */
#ifndef SUBDEC_IDXSUB_DECODER_H
#define SUBDEC_IDXSUB_DECODER_H

#include <stdint.h>

#include "subdec/export.h"
#include "subdec/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Largest display area side in pixels (the 12-bit coordinates allow no more);
 *  the area as a whole is held to IDXSUB_PIXELS_MAX. */
#define IDXSUB_SIDE_MAX 4096
/** Largest display area in pixels, and the most pixel bytes a handle holds:
 *  one 1920 x 1080 display. */
#define IDXSUB_PIXELS_MAX (1920 * 1080)
/** Most bytes a handle holds at any moment, its own block included. */
#define IDXSUB_DECODER_MEMORY_MAX (IDXSUB_PIXELS_MAX + 256)
/** Colour changes after the start that one picture reports; later ones are dropped. */
#define IDXSUB_CHANGES_MAX 8
/** Largest canvas side IdxsubDecoderSetCanvas takes. */
#define IDXSUB_CANVAS_SIDE_MAX 4096

typedef struct IdxsubDecoder IdxsubDecoder;

/** One sub-picture unit as the demuxer hands it over. Read only. */
typedef struct IdxsubUnit {
  const uint8_t *pu8Data; /**< the unit; its first two bytes give its size */
  uint32_t u32Len;        /**< bytes at pu8Data; the unit's size must not exceed it */
  uint64_t u64Pts;        /**< the unit's time stamp, copied to the picture */
  /** The stream's 16 colours (from the .idx "palette:" line or the IFO), each
   *  0x00RRGGBB. NULL: no palette is known, and the default below is used. */
  const uint32_t *pu32Palette;
  /** Optional: pixels are written here instead of into the handle's buffer.
   *  Must hold width * height bytes, else the call fails with
   *  SUBDEC_RESULT_BAD_ARGUMENT. NULL: lent pixels. */
  uint8_t *pu8Buffer;
  uint32_t u32BufferSize; /**< bytes at pu8Buffer */
} IdxsubUnit;

/** A colour change made by a later control sequence. */
typedef struct IdxsubColourChange {
  int32_t s32AtMs;       /**< from this time on, ms after u64Pts */
  uint8_t au8Rgba[4][4]; /**< the four colours from then on, as au8Rgba of IdxsubPicture */
} IdxsubColourChange;

/** The decoded picture. */
typedef struct IdxsubPicture {
  uint64_t u64Pts;    /**< the unit's time stamp */
  int32_t s32StartMs; /**< display start, ms after u64Pts */
  int32_t s32EndMs;   /**< display end, ms after u64Pts; -1: no stop (until the next unit) */
  uint32_t bForced;   /**< 1 when the unit starts with a forced start (shown even with
                           subtitles off) */
  int32_t s32X;       /**< left column of the display area */
  int32_t s32Y;       /**< top line of the display area */
  int32_t s32Width;   /**< right - left + 1 */
  int32_t s32Height;  /**< bottom - top + 1 */
  /** s32Width * s32Height colour codes 0-3, row by row, stride s32Width.
   *  Lent: valid until the next call with this handle (decode, reset or
   *  delete); or the caller's pu8Buffer when it gave one. */
  uint8_t *pu8Pixels;
  /** Colour of codes 0-3 at the start: bytes red, green, blue, alpha; the
   *  alpha is the code's 4-bit contrast times 17 (0 transparent, 255 opaque). */
  uint8_t au8Rgba[4][4];
  uint32_t u32ChangeCount; /**< entries of astChange in use, in time order */
  /** Colour or contrast changes between start and end. A stop followed by a
   *  later start shows as a change to all-transparent colours at the stop and
   *  a change back at the restart. */
  IdxsubColourChange astChange[IDXSUB_CHANGES_MAX];
  uint32_t bDamaged;       /**< 1: the unit's data was damaged; what could be decoded is shown
                                (see IdxsubDecoderDecode) */
  uint16_t u16CanvasWidth; /**< the display the position refers to: the one given to
                                IdxsubDecoderSetCanvas, else the default described there */
  uint16_t u16CanvasHeight;
} IdxsubPicture;

/**
 * Makes a decoder handle.
 * @param ppstDecoder receives the handle (NULL on failure)
 * @return 0; SUBDEC_RESULT_BAD_ARGUMENT when @p ppstDecoder is NULL;
 *         SUBDEC_RESULT_NO_MEMORY when the allocation failed.
 */
SUBDEC_API int32_t IdxsubDecoderCreate(IdxsubDecoder **ppstDecoder);

/**
 * Decodes one sub-picture unit.
 *
 * The control sequences are walked as the disc plays them, following each
 * one's next-sequence offset until a sequence names itself (a chain that
 * points back or out of the unit ends the walk there, with a warning). The
 * display area and field offsets are the last ones given; the palette and
 * contrast commands take effect at their sequence's date. Without a start
 * command the picture starts at 0; without a palette command codes 0-3 use
 * palette entries 0-3; without a contrast command code 0 is transparent and
 * codes 1-3 opaque.
 *
 * Without a caller palette the 16 entries are: 0 black, 1 white, 2 grey
 * 0x808080, 3 light grey 0xC0C0C0, and 4-15 the same four again.
 *
 * Damage stays local and does not fail the call: the picture shows what
 * came before the fault, bDamaged is 1 and a warning names the fault. A
 * field stops at a malformed code, the rest of its lines code 0; a field
 * whose codes run out of the unit has the rest of its lines code 0 too; a
 * field whose codes run on past its own data (into the other field's data
 * or the control sequences, whichever follows its start first) is drawn as
 * the codes say, since its own data cannot be told from what follows; no
 * field offsets, or one outside the unit, leaves that field code 0. The
 * walk is damaged when a sequence or command lies past the unit, a
 * sequence has no end command before the unit's end, or a command code
 * DVD players do not know comes: the commands before it count. Not damage:
 * a chain whose next offset points back (the walk ends there, every
 * sequence it named having been walked), and the colour and contrast
 * change command 0x07, which is skipped with the rest of its sequence
 * (logged). A unit larger than the bytes given is refused (BAD_DATA).
 *
 * @return SUBDEC_RESULT_OUTPUT a picture was stored in @p pstPicture;
 *         SUBDEC_RESULT_BAD_ARGUMENT a NULL handle, unit or picture, NULL
 *         data with a nonzero length, or a caller buffer too small;
 *         SUBDEC_RESULT_BAD_DATA a unit that is too short or larger than the
 *         bytes given, a control offset outside the unit, no display area,
 *         an empty or inverted area, or one of more than IDXSUB_PIXELS_MAX
 *         pixels;
 *         SUBDEC_RESULT_NO_MEMORY the pixel buffer could not grow.
 *         On a negative result @p pstPicture is not written, and the handle
 *         stays usable. Every refusal is logged.
 */
SUBDEC_API int32_t IdxsubDecoderDecode(IdxsubDecoder *pstDecoder, const IdxsubUnit *pstUnit,
                                       IdxsubPicture *pstPicture);

/**
 * Says which display the pictures' positions refer to: the .idx "size:"
 * line, or what the demuxer knows of the video (720 x 480 for NTSC,
 * 720 x 576 for PAL). 0 x 0 means unknown, as on a new handle. Each picture
 * carries the canvas in u16CanvasWidth / u16CanvasHeight: the one given
 * here, as given (an area that reaches past it is the stream's fault, and
 * is reported as it is), or when none is given a default: 720 x 576 when
 * the display area fits in it, else the smallest of 1280 x 720 and
 * 1920 x 1080 that holds it, else 1920 x 1080 widened or heightened to the
 * area's right and bottom edges. A stream known to be NTSC should say so
 * here: its areas fit the PAL default, which has 96 more lines.
 * The canvas belongs to the stream: IdxsubDecoderReset keeps it.
 *
 * @return 0; SUBDEC_RESULT_BAD_ARGUMENT a NULL handle, one side 0 and the
 *         other not, or a side over IDXSUB_CANVAS_SIDE_MAX (the handle
 *         unchanged).
 */
SUBDEC_API int32_t IdxsubDecoderSetCanvas(IdxsubDecoder *pstDecoder, uint32_t u32Width,
                                          uint32_t u32Height);

/**
 * Back to the state of a new handle, as after a seek, but for the canvas
 * given to IdxsubDecoderSetCanvas: the pixel buffer is released (lent
 * pixels die with it).
 * @return 0; SUBDEC_RESULT_BAD_ARGUMENT when @p pstDecoder is NULL.
 */
SUBDEC_API int32_t IdxsubDecoderReset(IdxsubDecoder *pstDecoder);

/** Releases the handle and its pixel buffer (lent pixels die with it).
 *  NULL is allowed. */
SUBDEC_API void IdxsubDecoderDelete(IdxsubDecoder *pstDecoder);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_IDXSUB_DECODER_H */
