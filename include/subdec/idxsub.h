/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — DVD sub-picture (IDX/SUB) decoder.
 *
 * One sub-picture packet in, one picture of 2-bit colour codes out, with its
 * size, duration and four output colours. Nothing is kept between calls, so
 * calls on different records may run on different threads at once.
 *
 * Work and memory of one IdxsubDecode: the control area is walked no further
 * than 100 bytes past the control offset, each field's data is read once,
 * and the picture (at most 4096 x 4095 bytes, 16,773,120, the most the
 * 12-bit coordinates describe) is handed out zeroed by the host and drawn
 * once. Players starting out should use subdec/idxsub_decoder.h instead.
 *
 * The records below are shared with the player: their field order and widths
 * are fixed on the 32-bit target. Integers in them are in the machine's byte
 * order, except where a field says otherwise.
 */
#ifndef SUBDEC_IDXSUB_H
#define SUBDEC_IDXSUB_H

#include <stdint.h>

#include "subdec/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** One sub-picture packet as the player hands it over. Read only. */
typedef struct IdxPacket {
  uint32_t au32Reserved0[3]; /**< player's own words, not read */
  uint32_t u32Len;           /**< packet length in bytes; must equal the packet's size word */
  const uint8_t *pu8Addr;    /**< the packet bytes (u32Len of them); NULL is refused */
  uint32_t au32Reserved1[3]; /**< player's own words, not read */
  uint64_t u64Pts;           /**< presentation time, copied unchanged to the output */
  uint32_t au32Reserved2[2]; /**< player's own words, not read */
  uint32_t u32Duration;      /**< longest duration the player allows, in stop-time units */
} IdxPacket;

/** The decoded subtitle. Fields not named "not written" are set by a
 *  successful IdxsubDecode; a failed call leaves the record as it was. */
typedef struct IdxSubInfo {
  uint32_t u32Head;      /**< set to 0 */
  uint32_t u32Reserved0; /**< not written */
  uint64_t u64Pts;       /**< copy of the packet's u64Pts */
  uint32_t u32Duration;  /**< smaller of the packet's u32Duration and the stop time (0 without) */
  uint32_t u32PicSize;   /**< picture size in bytes: s32Width * s32Height */
  uint8_t *pu8PicData;   /**< picture, one colour code 0-3 per byte, row by row; caller frees */
  uint32_t u32Reserved1; /**< not written */
  uint32_t au32Palette[256]; /**< entries 0-3: colour of codes 0-3, bytes most significant first */
  uint32_t u32Reserved2;     /**< not written */
  int32_t s32X;              /**< set to -1: the decoder reports no position */
  int32_t s32Y;              /**< set to -1 */
  int32_t s32Width;          /**< picture width in pixels (also the row stride) */
  int32_t s32Height;         /**< picture height in lines */
} IdxSubInfo;

/** The four built-in colours, used when the player's colours do not tell the
 *  codes apart: colour in the upper 24 bits, low byte left for the alpha,
 *  each word in the machine's byte order. */
#ifdef __cplusplus
SUBDEC_API const uint32_t g_defaultColor[4]; /* extern "C" already makes it a declaration */
#else
SUBDEC_API extern const uint32_t g_defaultColor[4];
#endif

/**
 * Decodes one sub-picture packet into a picture and its four colours.
 *
 * @param pstPacket  the packet; its pu8Addr must hold u32Len bytes
 * @param pstSubInfo record to fill
 * @param pu32Color  16 colours indexed by the packet's palette indices, laid out
 *                   as g_defaultColor (low byte 0, the decoder ors the alpha in)
 * @return 0  a picture was stored (also when its run-length data was damaged:
 *            the pixels after the damage stay 0);
 *         -1 null argument, malformed packet or control data, no display area,
 *            a wrong picture size or a failed allocation. Nothing is written to
 *            @p pstSubInfo then, except pu8PicData = NULL after a failed allocation.
 * @note On success the picture in pstSubInfo->pu8PicData belongs to the caller,
 *       who releases it with free() before reusing the record; the decoder never
 *       reads or frees the old value of that field.
 */
SUBDEC_API int32_t IdxsubDecode(const IdxPacket *pstPacket, IdxSubInfo *pstSubInfo,
                                const uint32_t *pu32Color);

/**
 * Reads the six argument bytes of a set-coordinates command and stores the
 * size of the display area it describes.
 *
 * @param pu8Data    bytes holding the command
 * @param s32Pos     offset of the command byte in @p pu8Data
 * @param pstSubInfo receives s32Width = right - left + 1 and s32Height =
 *                   bottom - top (may be zero or negative); nothing else is written
 * @param ps32Used   receives 6, the number of argument bytes
 * @return 0 on success; -1 when a pointer is NULL.
 * @note Takes no length by design: the caller guarantees that the six bytes
 *       after pu8Data[s32Pos] exist. The position is not checked either.
 */
SUBDEC_API int32_t SvrDecSetCoordinate(const uint8_t *pu8Data, int32_t s32Pos,
                                       IdxSubInfo *pstSubInfo, int32_t *ps32Used);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_IDXSUB_H */
