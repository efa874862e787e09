// AssParseDialog: the packet's Dialogue lines into records placed by the event
// map. The packet is read only inside its given length.
#include "ass/parser.h"
#include "host/checked.h"
#include "host/log.h"

namespace subdec {
namespace ass {
namespace {

constexpr int32_t kCommaNum = ASS_DIALOG_FIELD_NUM;
// A field is read as a string of a slot's size; longer ones are cut.
constexpr size_t kFieldMax = ASS_DIALOG_FIELD_LEN - 1;
constexpr size_t kTextMax = ASS_DIALOG_TEXT_LEN - 1;

char *SlotOf(AssDialog *pstDialog, int32_t slot, size_t *cap) {
  if (slot >= 0 && slot < ASS_DIALOG_FIELD_NUM) {
    *cap = sizeof pstDialog->aszField[slot];
    return pstDialog->aszField[slot];
  }
  *cap = sizeof pstDialog->szText;
  return pstDialog->szText;
}

// The first record of the list is reused; records behind it are left from a
// call that failed half-way and are released, so the list starts clean.
AssDialog *FirstRecord(AssEventMap *map) {
  AssDialog *first = map->pstDialogList;
  if (first == nullptr) {
    first = static_cast<AssDialog *>(AssMallocSet(sizeof(AssDialog)));
    map->pstDialogList = first;
    return first;
  }
  AssFreeDialogList(first->pstNext);
  first->pstNext = nullptr;
  SUBDEC_MEMSET_S("AssParseDialog", first, sizeof *first, 0, sizeof *first);
  return first;
}

}  // namespace

int32_t ParseDialog(const AssEventMap *pstMap, const char *s, const char *end,
                    AssDialog *pstDialog) {
  constexpr const char *kStep = "ParseDialog";
  const char *commas[kCommaNum];
  int32_t found = 0;
  for (const char *q = s; q < end && found < kCommaNum; ++q) {
    if (*q == ',') commas[found++] = q;
  }
  if (found < kCommaNum) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }

  const char *start = s;
  for (int32_t i = 0; i < kCommaNum; ++i) {
    size_t len = static_cast<size_t>(commas[i] - start);
    if (len > kFieldMax) len = kFieldMax;
    size_t cap = 0;
    char *slot = SlotOf(pstDialog, pstMap->aiFieldMap[i], &cap);
    SUBDEC_MEMCPY_S(kStep, slot, cap, start, len);
    start = commas[i] + 1;
  }

  // The text ends with the line's line feed, or with the packet. A ninth comma
  // past that line feed belongs to later lines: this line then has no text.
  const char *text = commas[kCommaNum - 1] + 1;
  const char *lineFeed = AssFindChar(s, end, '\n');
  const char *textEnd = lineFeed != nullptr ? lineFeed + 1 : end;
  if (textEnd <= text) return kOk;
  size_t len = static_cast<size_t>(textEnd - text);
  if (len > kTextMax) len = kTextMax;
  if (memcpy_s(pstDialog->szText, sizeof pstDialog->szText, text, len) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memcpy_s failed!", kStep, __LINE__);
    return kFail;
  }
  return kOk;
}

int32_t AssParseDialog(const AssInput *pstInput, AssParseHand *pstHand) {
  constexpr const char *kStep = "AssParseDialog";
  AssEventMap *map = pstHand->pstEventMap;
  if (pstInput->uiDataLen == 0 || pstInput->pszData == nullptr || map == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  AssDialog *current = FirstRecord(map);
  if (current == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  const char *data = pstInput->pszData;
  const char *end = data + pstInput->uiDataLen;
  const size_t markerLen = AssKeyLen(HEAD_EVENT_DIALOGUE);

  const char *marker = AssFindNoCase(data, end, HEAD_EVENT_DIALOGUE);
  if (marker == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  const char *p = marker + markerLen;
  while (p < end) {
    const char *s = p;
    while (s < end && *s == ' ') ++s;
    SUBDEC_MEMSET_S(kStep, current, sizeof *current, 0, sizeof *current);
    if (ParseDialog(map, s, end, current) != kOk) return kOk;
    if (AssFindChar(s, end, '\n') == nullptr) return kOk;
    // From the start of this line's fields: a marker inside its text starts
    // a further record.
    marker = AssFindNoCase(s, end, HEAD_EVENT_DIALOGUE);
    if (marker == nullptr) return kOk;
    AssDialog *next = static_cast<AssDialog *>(AssMallocSet(sizeof(AssDialog)));
    if (next == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
    current->pstNext = next;
    current = next;
    p = marker + markerLen;
  }
  return kOk;
}

}  // namespace ass
}  // namespace subdec
