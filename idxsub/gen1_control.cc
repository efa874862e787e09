// The walk over the control area. Sequences are taken as one byte stream:
// after an end command the next four bytes are the following header, and the
// next-sequence offsets are only compared, never followed, so a hostile
// offset cannot send the walk in circles.
#include "host/log.h"
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kDecodeStep = "IdxsubDecode";
constexpr const char *kCmdStep = "IdxProcessCmd";

constexpr uint32_t kPaletteArgs = IdxCommandArgs(IDX_CMD_SET_PALETTE);
constexpr uint32_t kAlphaArgs = IdxCommandArgs(IDX_CMD_SET_ALPHA);
constexpr uint32_t kCoordinateArgs = IdxCommandArgs(IDX_CMD_SET_COORDINATES);
constexpr uint32_t kOffsetArgs = IdxCommandArgs(IDX_CMD_SET_OFFSETS);
// This walk reads the following sequence's header as the end command's own
// four argument bytes.
constexpr uint32_t kEndHeader = IDX_SEQ_HEADER;

// One palette or alpha candidate. The setting it replaces has been in force
// since its own date; the longest-lived replaced setting is kept, the later
// one on a tie.
struct Candidate {
  uint32_t *pu32SettingDate;
  uint32_t *pu32KeptSpan;
  uint8_t *pu8Latest;
  uint8_t *pu8Kept;
};

void TakeCandidate(ByteReader *pstUnit, IdxCtrlInfo *pstCtrl, const Candidate &cand) {
  const IdxNibbleArgs args = IdxReadNibbleArgs(pstUnit, pstCtrl->u32Pos);
  const uint32_t span = pstCtrl->u32Date - *cand.pu32SettingDate;  // wraps like the dates do
  pstCtrl->u32LastSpan = span;
  if (span >= *cand.pu32KeptSpan) {
    *cand.pu32KeptSpan = span;
    cand.pu8Kept[0] = cand.pu8Latest[0];
    cand.pu8Kept[1] = cand.pu8Latest[1];
  }
  cand.pu8Latest[0] = args.u8First;
  cand.pu8Latest[1] = args.u8Second;
  *cand.pu32SettingDate = pstCtrl->u32Date;
}

}  // namespace

int32_t IdxProcessCmd(ByteReader *pstUnit, IdxCtrlInfo *pstCtrl, IdxWalkBytes *pstWalk) {
  const uint32_t pos = pstCtrl->u32Pos;
  switch (ReaderByteAt(pstUnit, pos)) {
    case IDX_CMD_FORCE_DISPLAY:
    case IDX_CMD_START_DISPLAY:
      return 0;
    case IDX_CMD_STOP_DISPLAY:
      // The two bytes four and three before the command: the sequence's date
      // when the stop opens it. They lie before pos, so inside the packet.
      pstCtrl->u32StopTime = IdxBe16(pstUnit, pos - 4) * 10;
      return 0;
    case IDX_CMD_SET_PALETTE:
      if (!IdxArgsFit(*pstUnit, pos, kPaletteArgs)) {
        SUBDEC_DBG(kCmdStep, "broken ctrl data set palette failed!", -1);
        return -1;
      }
      TakeCandidate(pstUnit, pstCtrl,
                    {&pstCtrl->u32PaletteDate, &pstCtrl->u32PaletteSpan, pstWalk->au8LatestPalette,
                     pstWalk->au8KeptPalette});
      pstCtrl->bSetPalette = 1;
      pstCtrl->u32Pos = pos + kPaletteArgs;
      return 0;
    case IDX_CMD_SET_ALPHA:
      if (!IdxArgsFit(*pstUnit, pos, kAlphaArgs)) {
        SUBDEC_DBG(kCmdStep, "ERROR! broken ctrl data IDX_CMD_SET_PALETTE failed!", -1);
        return -1;
      }
      TakeCandidate(pstUnit, pstCtrl,
                    {&pstCtrl->u32AlphaDate, &pstCtrl->u32AlphaSpan, pstWalk->au8LatestAlpha,
                     pstWalk->au8KeptAlpha});
      pstCtrl->bSetAlpha = 1;
      pstCtrl->u32Pos = pos + kAlphaArgs;
      return 0;
    case IDX_CMD_SET_COORDINATES: {
      if (!IdxArgsFit(*pstUnit, pos, kCoordinateArgs)) {
        SUBDEC_DBG(kCmdStep, "ERROR! broken ctrl data IDX_CMD_SET_COORDINATES failed!", -1);
        return -1;
      }
      const IdxArea area = IdxReadArea(pstUnit, pos);
      pstCtrl->u16X1 = area.u16X1;
      pstCtrl->u16X2 = area.u16X2;
      pstCtrl->u16Y1 = area.u16Y1;
      pstCtrl->u16Y2 = area.u16Y2;
      pstCtrl->bSetCoordinates = 1;
      pstCtrl->u32Pos = pos + kCoordinateArgs;
      return 0;
    }
    case IDX_CMD_SET_OFFSETS: {
      if (!IdxArgsFit(*pstUnit, pos, kOffsetArgs)) {
        SUBDEC_DBG(kCmdStep, "ERROR! broken ctrl data SET_OFFSETS failed!", -1);
        return -1;
      }
      const IdxOffsets offsets = IdxReadOffsets(pstUnit, pos);
      pstCtrl->u32TopOffset = offsets.u32Top;
      pstCtrl->u32BottomOffset = offsets.u32Bottom;
      pstCtrl->u32Pos = pos + kOffsetArgs;
      return 0;
    }
    case IDX_CMD_END:
      // Never fails: a short tail simply leaves the next header unread.
      if (pos + 5 < pstUnit->len) pstCtrl->u32LastNext = IdxBe16(pstUnit, pos + 3);
      if (pos + 3 < pstUnit->len) pstCtrl->u32Date = IdxBe16(pstUnit, pos + 1);
      pstCtrl->u32Pos = pos + kEndHeader;
      return 0;
    default:
      SUBDEC_LOG(SUBDEC_LOG_WARN, kCmdStep, "WARNING! UNKNOWN CMD !!!!! data maybe not exact!");
      return 0;
  }
}

int32_t IdxWalkControl(ByteReader *pstUnit, IdxCtrlInfo *pstCtrl, IdxWalkBytes *pstWalk) {
  *pstCtrl = IdxCtrlInfo{};
  *pstWalk = IdxWalkBytes{};
  pstCtrl->ctrloffset = IdxReadUnitHeader(pstUnit).u32CtrlOffset;
  pstCtrl->u32Date = IdxReadSeqHead(pstUnit, pstCtrl->ctrloffset).u32Date;
  pstCtrl->u32FirstNext = IdxReadSeqHead(pstUnit, pstCtrl->ctrloffset).u32Next;
  pstCtrl->u32Pos = pstCtrl->ctrloffset + IDX_SEQ_HEADER;
  const uint32_t limit = pstCtrl->ctrloffset + IDX_CTRL_WALK_MAX;

  while (pstCtrl->u32Pos < pstUnit->len) {
    if (pstCtrl->u32Pos > limit) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kDecodeStep, "WARNING! we go too far in parsesub!");
      break;
    }
    if (IdxProcessCmd(pstUnit, pstCtrl, pstWalk) != 0) return -1;
    pstCtrl->u32Pos += 1;  // the command byte
  }

  if (pstCtrl->u32LastNext != pstCtrl->u32FirstNext) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kDecodeStep, "WARNING! broken control data! dismissed ctrloffset!");
  }
  return 0;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
