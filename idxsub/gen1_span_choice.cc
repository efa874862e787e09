// One palette and one alpha setting out of the candidates of the walk.
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

void IdxChooseSettings(const IdxWalkBytes &walk, IdxCtrlInfo *pstCtrl) {
  // A zero span means no replaced setting outlived anything: the latest wins.
  const uint8_t *palette =
      pstCtrl->u32PaletteSpan == 0 ? walk.au8LatestPalette : walk.au8KeptPalette;
  const uint8_t *alpha = pstCtrl->u32AlphaSpan == 0 ? walk.au8LatestAlpha : walk.au8KeptAlpha;
  uint8_t contrast[IDX_COLOR_NUM];
  IdxSpreadNibbles(palette[0], palette[1], pstCtrl->au8PalIndex);
  IdxSpreadNibbles(alpha[0], alpha[1], contrast);
  // This decoder knows two alphas only: any contrast but 0 is opaque.
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
    pstCtrl->au8Alpha[code] = contrast[code] != 0 ? 0xff : 0;
  }
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
