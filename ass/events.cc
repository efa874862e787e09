// AssInitEvents: the events Format line into the event field map that places
// the fields of every Dialogue line.
#include <string.h>

#include "ass/parser.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace ass {
namespace {

constexpr const char *kTextName = "Text";

// The tenth field must be the text, spelt exactly: a map that ends anywhere
// else would send the text into a field slot.
bool IsExactText(const char *name) { return strcmp(name, kTextName) == 0; }

}  // namespace

int32_t BulidEventMap(AssParseHand *pstHand, const char *p) {
  constexpr const char *kStep = "BulidEventMap";
  AssEventMap *map = pstHand->pstEventMap;
  const char *end = pstHand->pszExtraData + pstHand->uiExtraDataSize;
  char name[kWorkLen];
  char work[kWorkLen];
  for (;;) {
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p == '\n') return kOk;
    if (memset_s(name, sizeof name, 0, sizeof name) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memset_s failed!", kStep, __LINE__);
      AssDestroyEventMap(pstHand);
      return kFail;
    }
    // A truncated copy still holds the whole name (at most 255 characters).
    // A refused copy leaves an empty text, not whatever the stack held.
    work[0] = '\0';
    SUBDEC_SNPRINTF_S(kStep, work, sizeof work, kWorkLen - 1, "%s", p);
    if (sscanf_s(work, "%255[^,\n]", name, static_cast<size_t>(kWorkLen - 1)) < 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] sscanf_s failed!\n", kStep, __LINE__);
      AssDestroyEventMap(pstHand);
      return kFail;
    }
    const int32_t f = AssLookupField(EVENT_FIELD_NAMES, ASS_EVENT_FIELD_NUM, name);
    if (f >= 0 && map->iFieldNum < ASS_EVENT_FIELD_NUM) {
      map->aiFieldMap[map->iFieldNum] = f;
      ++map->iFieldNum;
      if (map->iFieldNum == ASS_EVENT_FIELD_NUM) {
        if (IsExactText(name)) return kOk;
        AssDestroyEventMap(pstHand);
        return kFail;
      }
    }
    p += AssKeyLen(name);
    if (p >= end) return kOk;
    if (*p == ',') ++p;
    if (p >= end || *p == '\n') return kOk;
  }
}

int32_t AssInitEvents(AssParseHand *pstHand) {
  if (pstHand->pstEventMap == nullptr) {
    pstHand->pstEventMap = static_cast<AssEventMap *>(AssMallocSet(sizeof(AssEventMap)));
    if (pstHand->pstEventMap == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, "AssInitEvents", "%s", kCheckFail);
      return kFail;
    }
  }
  AssEventMap *map = pstHand->pstEventMap;
  map->iFieldNum = 0;

  const char *copy = pstHand->pszExtraData;
  const char *end = copy + pstHand->uiExtraDataSize;
  const char *events = AssFindNoCase(copy, end, HEAD_EVENTS);
  if (events == nullptr) {
    for (int32_t k = 0; k < ASS_EVENT_FIELD_NUM; ++k) map->aiFieldMap[k] = k;
    map->iFieldNum = ASS_EVENT_FIELD_NUM;
    return kOk;
  }
  const char *format = AssFindNoCase(events, end, HEAD_STYLES_FORMAT);
  if (format == nullptr) {
    AssDestroyEventMap(pstHand);
    return kFail;
  }
  return BulidEventMap(pstHand, format + AssKeyLen(HEAD_STYLES_FORMAT));
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
