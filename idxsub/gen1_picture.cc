// Sizing and allocating the picture, and the output fields that do not
// depend on its pixels.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

namespace {
constexpr const char *kStep = "IdxInitSubInfo";
}  // namespace

int32_t IdxInitSubInfo(const IdxPacket &packet, IdxCtrlInfo *pstCtrl, IdxSubInfo *pstSubInfo) {
  // The width counts both edge columns; the height is bottom - top, without
  // the +1 the width gets.
  pstCtrl->s16Width = static_cast<int16_t>(int32_t{pstCtrl->u16X2} - pstCtrl->u16X1 + 1);
  pstCtrl->s16Height = static_cast<int16_t>(int32_t{pstCtrl->u16Y2} - pstCtrl->u16Y1);
  // Two 16-bit factors: the product fits in 32 bits whatever their signs.
  const int32_t size = int32_t{pstCtrl->s16Width} * pstCtrl->s16Height;
  pstCtrl->u32Size = static_cast<uint32_t>(size);
  if (pstCtrl->s16Width < 1 || pstCtrl->s16Height < 1 || pstCtrl->u32Size > IDX_PIC_SIZE_MAX) {
    SUBDEC_DBG(kStep, "SUB PICS WRONG SIZE", -1);
    return -1;
  }

  // Zero-filled: pixels that no run reaches stay colour code 0.
  pstSubInfo->pu8PicData = static_cast<uint8_t *>(PlayerMallocZ(pstCtrl->u32Size));
  if (pstSubInfo->pu8PicData == nullptr) {
    SUBDEC_DBG(kStep, "pu8PicData malloc failed", -1);
    return -1;
  }

  pstSubInfo->u64Pts = packet.u64Pts;
  pstSubInfo->s32X = -1;
  pstSubInfo->s32Y = -1;
  pstSubInfo->s32Width = pstCtrl->s16Width;
  pstSubInfo->s32Height = pstCtrl->s16Height;
  pstSubInfo->u32PicSize = pstCtrl->u32Size;
  pstSubInfo->u32Head = 0;
  pstSubInfo->u32Duration =
      packet.u32Duration < pstCtrl->u32StopTime ? packet.u32Duration : pstCtrl->u32StopTime;
  return 0;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
