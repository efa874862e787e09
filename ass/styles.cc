// AssInitStyles: the styles Format line into the style map, the Style lines
// into style records.
#include <stdlib.h>

#include "ass/parser.h"
#include "host/log.h"

namespace subdec {
namespace ass {
namespace {

inline const char *SkipBlanks(const char *p, const char *end) {
  while (p < end && *p == ' ') ++p;
  return p;
}

// AddCommaBit: stores one value as its own block. False ends the style records.
bool AddCommaBit(AssStyle *pstStyle, int32_t field, const char *value, size_t n) {
  constexpr const char *kStep = "AddCommaBit";
  char *block = static_cast<char *>(AssMallocSet(n + 1));
  if (block == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return false;
  }
  if (memcpy_s(block, n + 1, value, n) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memcpy_s failed!", kStep, __LINE__);
    free(block);
    return false;
  }
  free(pstStyle->apszValue[field]);
  pstStyle->apszValue[field] = block;
  return true;
}

}  // namespace

int32_t BulidStyleMap(AssParseHand *pstHand, const char *p) {
  constexpr const char *kStep = "BulidStyleMap";
  const char *end = pstHand->pszExtraData + pstHand->uiExtraDataSize;
  pstHand->iStyleFieldNum = 0;
  char name[kWorkLen];
  for (;;) {
    p = SkipBlanks(p, end);
    if (p >= end || *p == '\n') return kOk;
    if (memset_s(name, sizeof name, 0, sizeof name) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memset_s failed!", kStep, __LINE__);
      return kFail;
    }
    if (sscanf_s(p, "%255[^,\n]", name, static_cast<size_t>(kWorkLen)) < 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] sscanf_s failed!", kStep, __LINE__);
      return kFail;
    }
    const int32_t f = AssLookupField(STYLE_FIELD_NAMES, ASS_STYLE_FIELD_NUM, name);
    if (f >= 0 && pstHand->iStyleFieldNum < ASS_STYLE_FIELD_NUM) {
      pstHand->aiStyleFieldMap[pstHand->iStyleFieldNum] = f;
      ++pstHand->iStyleFieldNum;
    }
    p += AssKeyLen(name);
    if (p < end && *p == ',') ++p;
    if (p >= end || *p == '\n') return kOk;
  }
}

int32_t ParseStyles(AssParseHand *pstHand, const char *p, const char *end) {
  constexpr const char *kStep = "ParseStyles";
  const int32_t fieldNum = pstHand->iStyleFieldNum;
  // With no recognised name there is nothing to place: the first record stays
  // empty rather than a record being made per value.
  if (fieldNum <= 0) return kOk;
  const char *bufEnd = pstHand->pszExtraData + pstHand->uiExtraDataSize;
  AssStyle *current = pstHand->pstStyleList;
  int32_t l = 0;
  char value[kWorkLen];
  for (;;) {
    p = SkipBlanks(p, bufEnd);
    if (p >= end) return kOk;
    if (l == fieldNum) {
      AssStyle *next = static_cast<AssStyle *>(AssMallocSet(sizeof(AssStyle)));
      if (next == nullptr) {
        SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
        return kFail;
      }
      current->pstNext = next;
      current = next;
      l = 0;
    }
    if (memset_s(value, sizeof value, 0, sizeof value) != 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memset_s failed!", kStep, __LINE__);
      return kFail;
    }
    const bool last = l + 1 == fieldNum;
    // The last mapped value runs to the next white space, so it swallows the
    // rest of a run of values joined by commas.
    const int got = last ? sscanf_s(p, "%255s", value, static_cast<size_t>(kWorkLen - 1))
                         : sscanf_s(p, "%255[^,]", value, static_cast<size_t>(kWorkLen - 1));
    if (got < 0) {
      SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] sscanf_s failed!", kStep, __LINE__);
      return kFail;
    }
    const size_t n = AssKeyLen(value);
    if (!AddCommaBit(current, pstHand->aiStyleFieldMap[l], value, n)) return kOk;
    // Past the value and the one character behind it; the scanned string ends
    // inside the buffer, so this lands at most on the buffer's end.
    p += n + 1;
    if (last) {
      const char *style = AssFindNoCase(p, bufEnd, HEAD_STYLES);
      if (style == nullptr) return kOk;
      p = style + AssKeyLen(HEAD_STYLES);
    }
    if (p >= end) return kOk;
    ++l;
  }
}

int32_t AssInitStyles(AssParseHand *pstHand) {
  constexpr const char *kStep = "AssInitStyles";
  const char *copy = pstHand->pszExtraData;
  const char *end = copy + pstHand->uiExtraDataSize;

  const char *section = AssFindNoCase(copy, end, HEAD_STYLES_FIELD_V4);
  pstHand->iV4Styles = section != nullptr ? 1 : 0;
  if (section == nullptr) section = AssFindNoCase(copy, end, HEAD_STYLES_FIELD_V4P);
  if (section == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  const char *format = AssFindNoCase(section, end, HEAD_STYLES_FORMAT);
  if (format == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  format += AssKeyLen(HEAD_STYLES_FORMAT);
  if (BulidStyleMap(pstHand, format) != kOk) return kFail;

  const char *style = AssFindNoCase(format, end, HEAD_STYLES);
  if (style == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  style += AssKeyLen(HEAD_STYLES);
  const char *events = AssFindNoCase(style, end, HEAD_EVENTS);
  const char *stylesEnd = events != nullptr ? events : end;

  AssFreeStyleList(pstHand->pstStyleList);
  pstHand->pstStyleList = static_cast<AssStyle *>(AssMallocSet(sizeof(AssStyle)));
  if (pstHand->pstStyleList == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  return ParseStyles(pstHand, style, stylesEnd);
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
