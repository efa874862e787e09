// Life cycle of the parse handle.
#include <stdlib.h>

#include "ass/parser.h"
#include "host/log.h"

using namespace subdec::ass;

// Creates and releases the parse handle. Init zeroes a whole AssHandleBlock but hands out only its
// public record, so the lists, tables and header copy start null and are built by later parse
// calls; Deinit frees those that exist.
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_InitParseHand(AssParseHand **ppstHand) {
  constexpr const char *kStep = "ZQ_SO_SUBTITLE_ASS_InitParseHand";
  if (ppstHand == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  AssHandleBlock *block = static_cast<AssHandleBlock *>(AssMallocSet(sizeof(AssHandleBlock)));
  if (block == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  *ppstHand = &block->hand;
  return kOk;
}

SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_DeinitParseHand(AssParseHand *pstHand) {
  if (pstHand == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "ZQ_SO_SUBTITLE_ASS_DeinitParseHand", "%s", kCheckFail);
    return kFail;
  }
  AssFreeStyleList(pstHand->pstStyleList);
  pstHand->pstStyleList = nullptr;
  // AssFreeStruct releases the strings but not the pointer array that holds them.
  if (pstHand->ppszScriptInfo != nullptr) {
    AssFreeStruct(pstHand->ppszScriptInfo, ASS_SCRIPT_INFO_NUM);
    free(pstHand->ppszScriptInfo);
    pstHand->ppszScriptInfo = nullptr;
  }
  AssDestroyEventMap(pstHand);
  free(pstHand->pszExtraData);
  pstHand->pszExtraData = nullptr;
  // The record is the block's first member, so its address frees the whole block.
  free(pstHand);
  return kOk;
}

// SPDX-License-Identifier: BSD-2-Clause
