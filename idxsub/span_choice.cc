// One palette and one alpha setting out of the candidates of the walk.
#include "idxsub/decoder.h"

namespace subdec {
namespace idxsub {

namespace {

// Colour codes 0-3 take, in turn, the low and high nibble of the second
// argument byte, then the low and high nibble of the first.
uint32_t NibbleOfCode(const uint8_t args[2], uint32_t code) {
  const uint32_t byte = code < 2 ? args[1] : args[0];
  return (code & 1u) != 0 ? byte >> 4 : byte & 0x0fu;
}

}  // namespace

void IdxChooseSettings(const IdxWalkBytes &walk, IdxCtrlInfo *pstCtrl) {
  // A zero span means no replaced setting outlived anything: the latest wins.
  const uint8_t *palette =
      pstCtrl->u32PaletteSpan == 0 ? walk.au8LatestPalette : walk.au8KeptPalette;
  const uint8_t *alpha = pstCtrl->u32AlphaSpan == 0 ? walk.au8LatestAlpha : walk.au8KeptAlpha;
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
    pstCtrl->au8PalIndex[code] = static_cast<uint8_t>(NibbleOfCode(palette, code));
    pstCtrl->au8Alpha[code] = NibbleOfCode(alpha, code) != 0 ? 0xff : 0;
  }
}

}  // namespace idxsub
}  // namespace subdec
