// The control-sequence walk of the disc-picture decoder: the chain of
// sequences followed as a player follows it, and what it makes of their
// commands at their dates.
#ifndef SUBDEC_IDXSUB_DECODER_WALK_H
#define SUBDEC_IDXSUB_DECODER_WALK_H

#include <stdint.h>

#include "host/byte_reader.h"
#include "host/work_meter.h"
#include "idxsub/core_command.h"
#include "subdec/idxsub_decoder.h"

namespace subdec {
namespace idxsub {

// Palette indices and contrast values of colour codes 0-3.
struct IdxColours {
  uint8_t au8Index[4];
  uint8_t au8Contrast[4];
};

struct IdxTimedColours {
  uint32_t u32Date;
  bool bHidden;  // display stopped until a later start: nothing is shown
  IdxColours stColours;
};

struct IdxUnitTimeline {
  bool bForced;
  bool bHaveArea;
  bool bHaveOffsets;
  IdxArea stArea;
  IdxOffsets stOffsets;
  uint32_t u32StartDate;
  bool bStopped;  // the display ends at u32StopDate
  uint32_t u32StopDate;
  IdxColours stStart;  // colours at the start
  uint32_t u32Changes;
  IdxTimedColours astChange[IDXSUB_CHANGES_MAX];
  // The chain broke: a sequence or command past the unit's end, or a
  // command code DVD players do not know (what came before it is used).
  bool bDamaged;
};

// Walks the control sequences of a unit whose control offset leaves room for
// one sequence header. Warnings are logged under "IdxWalkUnit"; the walk
// itself cannot fail. Each byte of the unit is walked at most once per pass
// (two passes); the bytes and commands walked are added to pstMeter.
void IdxWalkUnit(ByteReader *pstUnit, uint32_t u32CtrlOffset, WorkMeter *pstMeter,
                 IdxUnitTimeline *pstLine);

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
