// Argument and packet-header checks, made before any byte of the control
// area is looked at.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

namespace {
constexpr const char *kStep = "IdxCheckBeforeDecode";
}  // namespace

int32_t IdxCheckBeforeDecode(const IdxPacket *pstPacket, const IdxSubInfo *pstSubInfo,
                             const uint32_t *pu32Color) {
  if (pstPacket == nullptr || pstSubInfo == nullptr || pu32Color == nullptr) {
    SUBDEC_DBG(kStep, "ptr is null", -1);
    return -1;
  }
  if (pstPacket->pu8Addr == nullptr) {
    SUBDEC_DBG(kStep, "ERROR! pu8Addr is NULL!", -1);
    return -1;
  }
  const uint32_t len = pstPacket->u32Len;
  if (len <= 3) {
    SUBDEC_DBG(kStep, "ERROR! data packet is too small!", -1);
    return -1;
  }
  ByteReader unit = MakeReader(pstPacket->pu8Addr, len);
  if (IdxReadUnitHeader(&unit).u32Size != len) {
    SUBDEC_DBG(kStep, "ERROR! broken datapacket!", -1);
    return -1;
  }
  // From here on len < 2^16, so offset sums cannot wrap.
  if (IdxReadUnitHeader(&unit).u32CtrlOffset + IDX_UNIT_HEADER > len) {
    SUBDEC_DBG(kStep, "Ctrl packet is too small!", -1);
    return -1;
  }
  return 0;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
