// Checks after the walk: defaults for a missing palette or alpha setting, and
// the display area without which no picture can be sized.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

namespace {
constexpr const char *kStep = "IdxCheckPosType";
}  // namespace

int32_t IdxCheckPosType(IdxCtrlInfo *pstCtrl) {
  if (pstCtrl->bSetAlpha == 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "WARNING! SetAlpha failed, we set it 0xff!");
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) pstCtrl->au8Alpha[code] = 0xff;
  }
  if (pstCtrl->bSetPalette == 0) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "WARNING! bSetPalette failed, we set it by order(0,1,2,3)!");
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
      pstCtrl->au8PalIndex[code] = static_cast<uint8_t>(code);
    }
  }
  if (pstCtrl->bSetCoordinates == 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "ERROR! bSetCoordinates failed!");
    return -1;
  }
  return 0;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
