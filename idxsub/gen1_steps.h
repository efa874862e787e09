// The first generation (IdxsubDecode): its steps and the working record they
// share. Each step logs
// its own failure line; IdxsubDecode adds the closing line under its name.
#ifndef SUBDEC_IDXSUB_GEN1_STEPS_H
#define SUBDEC_IDXSUB_GEN1_STEPS_H

#include <stdint.h>

#include "host/byte_reader.h"
#include "host/work_meter.h"
#include "idxsub/core_command.h"
#include "subdec/idxsub.h"

namespace subdec {
namespace idxsub {

// Command bytes are walked up to this far past the control offset.
constexpr uint32_t IDX_CTRL_WALK_MAX = 100;
// Largest picture accepted, in bytes (3840 x 2160 x 4).
constexpr uint32_t IDX_PIC_SIZE_MAX = 33177600;
constexpr uint32_t IDX_COLOR_NUM = 4;

// Working record of one decode call; starts from zero each time.
struct IdxCtrlInfo {
  uint32_t u32Pos;                     // next command byte of the walk
  uint32_t u32StopTime;                // stop date times 10; 0 without a stop command
  uint32_t ctrloffset;                 // packet bytes 2-3
  uint32_t u32FirstNext;               // next-sequence offset in the first sequence header
  uint32_t u32LastNext;                // next-sequence offset read after the last end command
  uint32_t bSetPalette;                // a palette command was walked
  uint32_t bSetAlpha;                  // an alpha command was walked
  uint32_t bSetCoordinates;            // a coordinates command was walked
  uint32_t u32TopOffset;               // packet offset of the first field's data
  uint32_t u32BottomOffset;            // packet offset of the second field's data
  uint16_t u16X1;                      // left column
  uint16_t u16X2;                      // right column
  uint16_t u16Y1;                      // top line
  uint16_t u16Y2;                      // bottom line
  int16_t s16Width;                    // picture width
  int16_t s16Height;                   // picture height
  uint32_t u32Size;                    // width * height
  uint32_t u32Date;                    // date of the sequence being walked
  uint32_t u32LastSpan;                // span measured at the latest palette or alpha command
  uint32_t u32PaletteDate;             // date of the latest palette command
  uint32_t u32PaletteSpan;             // longest span of a replaced palette
  uint32_t u32AlphaDate;               // date of the latest alpha command
  uint32_t u32AlphaSpan;               // longest span of a replaced alpha setting
  uint8_t au8PalIndex[IDX_COLOR_NUM];  // palette index of colour codes 0-3
  uint8_t au8Alpha[IDX_COLOR_NUM];     // alpha of colour codes 0-3: 0 or 0xff
};

// Argument bytes of the palette and alpha commands: the latest one, and the
// longest-lived one it replaced. All zero before the first command.
struct IdxWalkBytes {
  uint8_t au8LatestPalette[2];
  uint8_t au8KeptPalette[2];
  uint8_t au8LatestAlpha[2];
  uint8_t au8KeptAlpha[2];
};

// IdxsubDecode with its work counted into pstMeter (started by the caller):
// the control area walked, the field bytes handed to the run-length loop, the
// zeroed picture and the pixels drawn. The exported call passes a meter of
// its own that dies with the call.
int32_t IdxDecodeCounted(const IdxPacket *pstPacket, IdxSubInfo *pstSubInfo,
                         const uint32_t *pu32Color, WorkMeter *pstMeter);

// Argument and packet-header checks; 0 or -1.
int32_t IdxCheckBeforeDecode(const IdxPacket *pstPacket, const IdxSubInfo *pstSubInfo,
                             const uint32_t *pu32Color);

// Walks the control area from ctrloffset; 0, or -1 when a command's
// arguments do not fit in the packet.
int32_t IdxWalkControl(ByteReader *pstUnit, IdxCtrlInfo *pstCtrl, IdxWalkBytes *pstWalk);

// Acts on the command byte at pstCtrl->u32Pos and moves the position past its
// arguments (not past the command byte itself); 0 or -1.
int32_t IdxProcessCmd(ByteReader *pstUnit, IdxCtrlInfo *pstCtrl, IdxWalkBytes *pstWalk);

// Picks one palette and one alpha setting by span and spreads their nibbles.
void IdxChooseSettings(const IdxWalkBytes &walk, IdxCtrlInfo *pstCtrl);

// Defaults for a missing palette or alpha; -1 without a display area.
int32_t IdxCheckPosType(IdxCtrlInfo *pstCtrl);

// Sizes and allocates the picture and fills the output fields; 0 or -1.
int32_t IdxInitSubInfo(const IdxPacket &packet, IdxCtrlInfo *pstCtrl, IdxSubInfo *pstSubInfo);

// Reads one run-length code at the nibble position of the field starting at
// u32FieldStart; returns its value, or -1 for a malformed code.
int32_t SvrFillColorGetByte(ByteReader *pstUnit, uint32_t u32FieldStart, uint32_t *pu32Nibble);

// Decodes both fields into the picture of pstCtrl's size (u32Size bytes).
// au8Occurs[c] becomes 1 for each colour code c decoded. Returns the
// background colour code 0-3, or -1 when none was found.
// The bytes handed to the run-length loop and the pixels it drew go to
// pstMeter.
int32_t SvrFillColor(const IdxCtrlInfo &ctrl, ByteReader *pstUnit, uint8_t *pu8Pic,
                     uint8_t au8Occurs[IDX_COLOR_NUM], WorkMeter *pstMeter);

// Final alphas and the four output colours, written into au32Palette[0..3].
void IdxAssemblePalette(IdxCtrlInfo *pstCtrl, int32_t s32Background,
                        const uint8_t au8Occurs[IDX_COLOR_NUM], const uint32_t *pu32Color,
                        IdxSubInfo *pstSubInfo);

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
