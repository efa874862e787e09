// SvrDecSetCoordinate: the set-coordinates arguments decoded on their own,
// for players that walk the control area themselves.
#include <stddef.h>

#include "host/log.h"
#include "idxsub/core_command.h"
#include "subdec/idxsub.h"

SUBDEC_API int32_t SvrDecSetCoordinate(const uint8_t *pu8Data, int32_t s32Pos,
                                       IdxSubInfo *pstSubInfo, int32_t *ps32Used) {
  using namespace subdec::idxsub;
  if (pu8Data == nullptr || pstSubInfo == nullptr || ps32Used == nullptr) {
    SUBDEC_DBG("SvrDecSetCoordinate", "_SVR_PADPT_SetAlpha: ptr is null!", -1);
    return -1;
  }
  // The caller vouches for the six bytes after the command byte.
  subdec::ByteReader args = subdec::MakeReader(pu8Data + static_cast<ptrdiff_t>(s32Pos) + 1, 6);
  const IdxPair12 x = IdxReadPair12(&args, 0);
  const IdxPair12 y = IdxReadPair12(&args, 3);
  pstSubInfo->s32Width = int32_t{x.u16Second} - x.u16First + 1;
  pstSubInfo->s32Height = int32_t{y.u16Second} - y.u16First;
  *ps32Used = 6;
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
