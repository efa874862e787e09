// IdxsubDecode: one sub-picture packet into one picture, step by step. Every
// check comes before the first write to the caller's record.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace {
constexpr const char *kStep = "IdxsubDecode";
}  // namespace

int32_t subdec::idxsub::IdxDecodeCounted(const IdxPacket *pstPacket, IdxSubInfo *pstSubInfo,
                                         const uint32_t *pu32Color, WorkMeter *pstMeter) {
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
  // The walk read the control area up to where it stopped; the host handed
  // the picture out zeroed.
  const uint32_t walked = (ctrl.u32Pos < unit.len ? ctrl.u32Pos : unit.len) - ctrl.ctrloffset;
  MeterBytes(pstMeter, IDX_UNIT_HEADER + walked);
  MeterPixels(pstMeter, ctrl.u32Size);

  // From here the picture belongs to the caller: damaged data only ends the
  // decoding early, the call still succeeds.
  uint8_t occurs[IDX_COLOR_NUM];
  const int32_t background = SvrFillColor(ctrl, &unit, pstSubInfo->pu8PicData, occurs, pstMeter);
  IdxAssemblePalette(&ctrl, background, occurs, pu32Color, pstSubInfo);
  return 0;
}

SUBDEC_API int32_t IdxsubDecode(const IdxPacket *pstPacket, IdxSubInfo *pstSubInfo,
                                const uint32_t *pu32Color) {
  subdec::WorkMeter meter;  // nothing outlives the call
  subdec::MeterStart(&meter);
  return subdec::idxsub::IdxDecodeCounted(pstPacket, pstSubInfo, pu32Color, &meter);
}

// SPDX-License-Identifier: BSD-2-Clause
