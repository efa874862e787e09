// The handle's copy of the script header: compared with each new header and
// replaced when it differs.
#include <string.h>

#include "ass/parser.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace ass {
namespace {

constexpr const char *kStep = "AssParseExtraData";

bool SameAsCopy(const AssParseHand *pstHand, const uint8_t *header, uint32_t len) {
  if (pstHand->pszExtraData == nullptr) return false;
  // The copy's text ends at its first zero; a header with a zero inside is
  // therefore never taken as unchanged, which only costs a new parse. Its
  // length was measured when it was made.
  const uint32_t copyLen = BlockOf(pstHand)->uiCopyLen;
  return copyLen == len && memcmp(pstHand->pszExtraData, header, len) == 0;
}

// AssRealloc: makes the buffer hold len + 1 bytes with zeros behind the text.
int32_t AssRealloc(AssParseHand *pstHand, const uint8_t *header, uint32_t len) {
  if (len == UINT32_MAX) {  // len + 1 would wrap to an empty buffer
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  const uint32_t need = len + 1;
  if (pstHand->pszExtraData == nullptr) {
    pstHand->pszExtraData = static_cast<char *>(AssMallocSet(need));
    if (pstHand->pszExtraData == nullptr) {
      pstHand->uiExtraDataSize = 0;
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
    pstHand->uiExtraDataSize = need;
  } else if (pstHand->uiExtraDataSize < need) {
    pstHand->pszExtraData =
        static_cast<char *>(PlayerReallocS(pstHand->pszExtraData, pstHand->uiExtraDataSize, need));
    if (pstHand->pszExtraData == nullptr) {
      pstHand->uiExtraDataSize = 0;
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
    pstHand->uiExtraDataSize = need;
    // The host does not promise to clear what it added.
    pstHand->pszExtraData[len] = '\0';
  } else {
    SUBDEC_MEMSET_S("AssRealloc", pstHand->pszExtraData + len, pstHand->uiExtraDataSize - len, 0,
                    pstHand->uiExtraDataSize - len);
  }
  SUBDEC_MEMCPY_S(kStep, pstHand->pszExtraData, pstHand->uiExtraDataSize, header, len);
  // Measured once here rather than at every comparison; a refused copy
  // leaves the buffer's earlier text, which is what is measured then.
  BlockOf(pstHand)->uiCopyLen =
      static_cast<uint32_t>(strnlen(pstHand->pszExtraData, pstHand->uiExtraDataSize));
  return kOk;
}

}  // namespace

int32_t AssParseExtraData(const AssInput *pstInput, AssParseHand *pstHand, bool *pbChanged) {
  *pbChanged = false;
  if (pstInput->pExtraData == nullptr || pstInput->uiExtraDataLen == 0) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  if (SameAsCopy(pstHand, pstInput->pExtraData, pstInput->uiExtraDataLen)) return kOk;
  if (AssRealloc(pstHand, pstInput->pExtraData, pstInput->uiExtraDataLen) != kOk) return kFail;
  *pbChanged = true;
  return kOk;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
