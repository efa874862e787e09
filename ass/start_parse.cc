// ZQ_SO_SUBTITLE_ASS_StartParse: header when changed, then the Dialogue lines.
#include "ass/parser.h"
#include "host/log.h"

namespace subdec {
namespace ass {

// Takes one packet through the parser: type check, header comparison, then its Dialogue lines. A
// changed header first has its script, style and event tables rebuilt from the handle's copy; an
// unchanged one goes straight to the lines.
int32_t AssInputParse(const AssInput *pstInput) {
  if (pstInput->uiType != 2) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "AssInputParse", "%s", kCheckFail);
    return kFail;
  }
  return kOk;
}

namespace {

int32_t ParseSteps(const AssInput *pstInput, AssParseHand *pstHand) {
  if (AssInputParse(pstInput) != kOk) return kFail;
  bool changed = false;
  if (AssParseExtraData(pstInput, pstHand, &changed) != kOk) return kFail;
  if (changed) {
    if (AssInitScript(pstHand) != kOk) return kFail;
    if (AssInitStyles(pstHand) != kOk) return kFail;
    if (AssInitEvents(pstHand) != kOk) return kFail;
  }
  return AssParseDialog(pstInput, pstHand);
}

}  // namespace
}  // namespace ass
}  // namespace subdec

using namespace subdec::ass;

SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_StartParse(const AssInput *pstInput, AssDialog **ppstDialog,
                                                 AssParseHand *pstHand) {
  constexpr const char *kStep = "ZQ_SO_SUBTITLE_ASS_StartParse";
  // On failure *ppstDialog stays unwritten, and records already made remain with the event map.
  // Success implies a non-null map, since AssParseDialog fails without one.
  if (pstInput == nullptr || ppstDialog == nullptr || pstHand == nullptr ||
      ParseSteps(pstInput, pstHand) != kOk) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  // The list changes hands: from here the caller releases it.
  *ppstDialog = pstHand->pstEventMap->pstDialogList;
  // Otherwise the next parse would reuse, or Deinit free, records the caller now owns.
  pstHand->pstEventMap->pstDialogList = nullptr;
  return kOk;
}

// SPDX-License-Identifier: BSD-2-Clause
