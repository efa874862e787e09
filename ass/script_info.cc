// AssInitScript: the script-information table from the header copy.
#include "ass/parser.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace ass {
namespace {

constexpr const char *kStep = "AssInitScript";

}  // namespace

int32_t AssInitScript(AssParseHand *pstHand) {
  if (pstHand->ppszScriptInfo == nullptr) {
    pstHand->ppszScriptInfo =
        static_cast<char **>(AssMallocSet(sizeof(char *) * ASS_SCRIPT_INFO_NUM));
    if (pstHand->ppszScriptInfo == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
  }
  char **table = pstHand->ppszScriptInfo;
  AssFreeStruct(table, ASS_SCRIPT_INFO_NUM);

  const char *copy = pstHand->pszExtraData;
  const char *end = copy + pstHand->uiExtraDataSize;

  // Entry 0 only says whether the section marker is there.
  char *present = static_cast<char *>(AssMallocSet(2));
  if (present == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  const bool hasSection = AssFindNoCase(copy, end, SCRIPT_INFO_KEYS[0]) != nullptr;
  SUBDEC_STRNCPY_S(kStep, present, 2, hasSection ? "1" : "0", 1);
  table[0] = present;

  // The first occurrence anywhere in the header wins, inside the section or not.
  for (int32_t k = 1; k < ASS_SCRIPT_INFO_NUM; ++k) {
    const char *key = SCRIPT_INFO_KEYS[k];
    const char *at = AssFindNoCase(copy, end, key);
    if (at == nullptr) continue;
    const char *value = at + AssKeyLen(key);
    const char *lineEnd = AssFindChar(value, end, '\n');
    if (lineEnd == nullptr) continue;
    const size_t len = static_cast<size_t>(lineEnd - value);
    char *entry = static_cast<char *>(AssMallocSet(len + 1));
    if (entry == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
    SUBDEC_MEMCPY_S(kStep, entry, len + 1, value, len);
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "Script info:%s%s ", key, entry);
    table[k] = entry;
  }
  return kOk;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
