// Allocation and release of the parser's blocks.
#include <stdlib.h>
#include <string.h>

#include "ass/parser.h"
#include "host/checked.h"
#include "host/plain_alloc.h"

namespace subdec {
namespace ass {

void *AssMallocSet(size_t size) {
  if (size == 0) return nullptr;
  void *block = PlainMalloc(size);
  if (block != nullptr && !SUBDEC_MEMSET_S("AssMallocSet", block, size, 0, size)) {
    // Every caller relies on the zeros (null pointers, cleared records), so a
    // refused fill is logged and then done anyway.
    memset(block, 0, size);
  }
  return block;
}

void AssFreeStruct(char **ppszList, int32_t count) {
  if (ppszList == nullptr || count < 1) return;
  for (int32_t i = 0; i < count; ++i) {
    if (ppszList[i] != nullptr) {
      free(ppszList[i]);
      ppszList[i] = nullptr;
    }
  }
}

void AssFreeStyleList(AssStyle *pstStyle) {
  while (pstStyle != nullptr) {
    AssStyle *next = pstStyle->pstNext;
    AssFreeStruct(pstStyle->apszValue, ASS_STYLE_FIELD_NUM);
    free(pstStyle);
    pstStyle = next;
  }
}

void AssFreeDialogList(AssDialog *pstDialog) {
  while (pstDialog != nullptr) {
    AssDialog *next = pstDialog->pstNext;
    free(pstDialog);
    pstDialog = next;
  }
}

void AssDestroyEventMap(AssParseHand *pstHand) {
  if (pstHand->pstEventMap == nullptr) return;
  AssFreeDialogList(pstHand->pstEventMap->pstDialogList);
  free(pstHand->pstEventMap);
  pstHand->pstEventMap = nullptr;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
