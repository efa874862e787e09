// IdxsubDecode: one sub-picture packet into one picture, step by step. Every
// check comes before the first write to the caller's record.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace {
constexpr const char *kStep = "IdxsubDecode";
}  // namespace

SUBDEC_API int32_t IdxsubDecode(const IdxPacket *pstPacket, IdxSubInfo *pstSubInfo,
                                const uint32_t *pu32Color) {
  using namespace subdec::idxsub;
  if (IdxCheckBeforeDecode(pstPacket, pstSubInfo, pu32Color) != 0) {
    SUBDEC_DBG(kStep, "CheckBeforeDecode return ERROR", -1);
    return -1;
  }
  subdec::ByteReader unit = subdec::MakeReader(pstPacket->pu8Addr, pstPacket->u32Len);

  IdxCtrlInfo ctrl = {};
  IdxWalkBytes walk = {};
  if (IdxWalkControl(&unit, &ctrl, &walk) != 0) {
    SUBDEC_DBG(kStep, "IdxProcessCmd return ERROR", -1);
    return -1;
  }
  IdxChooseSettings(walk, &ctrl);
  if (IdxCheckPosType(&ctrl) != 0 || IdxInitSubInfo(*pstPacket, &ctrl, pstSubInfo) != 0) {
    SUBDEC_DBG(kStep, "", -1);
    return -1;
  }

  // From here the picture belongs to the caller: damaged data only ends the
  // decoding early, the call still succeeds.
  uint8_t occurs[IDX_COLOR_NUM];
  const int32_t background = SvrFillColor(ctrl, &unit, pstSubInfo->pu8PicData, occurs);
  IdxAssemblePalette(&ctrl, background, occurs, pu32Color, pstSubInfo);
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
