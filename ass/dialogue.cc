// AssParseDialog: the packet's Dialogue lines into records placed by the event
// map. The packet is read only inside its given length.
#include <string.h>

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
  // Lines are copied without terminators into a zeroed record, so a refused
  // clear is logged and then done anyway, as AssMallocSet does.
  if (!SUBDEC_MEMSET_S("AssParseDialog", first, sizeof *first, 0, sizeof *first)) {
    memset(first, 0, sizeof *first);
  }
  return first;
}

// Where the lines of one packet stand: the commas ahead of the current line
// and the line feed that ends it, found once and reused by every later line
// they still lie ahead of. Lines start at increasing positions, so each byte
// of the packet is scanned for commas and for line feeds at most once.
struct LineScan {
  const char *end;
  const char *scanned;                 // every comma before this point is in the queue or behind
  const char *commas[kCommaNum] = {};  // in order, the first at commas[0]
  int32_t count = 0;
  const char *lfFrom = nullptr;  // the line-feed search last made from here
  const char *lf = nullptr;      // and what it found

  LineScan(const char *from, const char *packetEnd) : end(packetEnd), scanned(from) {}

  // The first kCommaNum commas at or after s, in order; false when the packet
  // has fewer. Those before s move out at the front (rarely any are left:
  // a line's scan stops at its ninth comma).
  bool CommasFrom(const char *s, const char **out) {
    int32_t drop = 0;
    while (drop < count && commas[drop] < s) ++drop;
    if (drop > 0)
      memmove(commas, commas + drop, sizeof commas[0] * static_cast<size_t>(count - drop));
    count -= drop;
    if (scanned < s) scanned = s;
    // Every comma before scanned is held or behind s; AssCommas goes on from
    // there, and leaves scanned past the last comma it stored (at the packet's
    // end when the commas run out).
    if (count < kCommaNum && scanned < end) {
      count += AssCommas(scanned, end, commas + count, kCommaNum - count, &scanned);
    }
    if (count < kCommaNum) return false;
    memcpy(out, commas, sizeof commas);
    return true;
  }

  // AssFindChar(s, end, '\n'). A line feed found from an earlier start is
  // also the first one from any start up to it: nothing between holds a line
  // feed or a zero.
  const char *LineFeedFrom(const char *s) {
    if (lfFrom != nullptr && (s == lfFrom || (lf != nullptr && lfFrom <= s && s <= lf))) {
      return lf;
    }
    lfFrom = s;
    lf = AssFindChar(s, end, '\n');
    return lf;
  }
};

// ParseDialog: one line, whose fields begin at s, into the record.
int32_t ParseLine(const AssEventMap *pstMap, const char *s, LineScan *scan, AssDialog *pstDialog) {
  constexpr const char *kStep = "ParseDialog";
  const char *commas[kCommaNum];
  if (!scan->CommasFrom(s, commas)) {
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
  const char *lineFeed = scan->LineFeedFrom(s);
  const char *textEnd = lineFeed != nullptr ? lineFeed + 1 : scan->end;
  if (textEnd <= text) return kOk;
  size_t len = static_cast<size_t>(textEnd - text);
  if (len > kTextMax) len = kTextMax;
  if (memcpy_s(pstDialog->szText, sizeof pstDialog->szText, text, len) != 0) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "[%s:%d] memcpy_s failed!", kStep, __LINE__);
    return kFail;
  }
  return kOk;
}

}  // namespace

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
  LineScan scan(marker, end);
  int32_t records = 1;
  const char *p = marker + markerLen;
  while (p < end) {
    const char *s = p;
    while (s < end && *s == ' ') ++s;
    // Every record reaches this point zeroed (a new block, or the reused
    // first record cleared by FirstRecord), so it is not cleared again.
    if (ParseLine(map, s, &scan, current) != kOk) return kOk;
    if (scan.LineFeedFrom(s) == nullptr) return kOk;
    // From the start of this line's fields: a marker inside its text starts
    // a further record.
    marker = AssFindNoCase(s, end, HEAD_EVENT_DIALOGUE);
    if (marker == nullptr) return kOk;
    if (records == kMaxDialogRecords) {
      SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "ass dialog records capped at %d, rest of packet skipped.",
                 kMaxDialogRecords);
      return kOk;
    }
    AssDialog *next = static_cast<AssDialog *>(AssMallocSet(sizeof(AssDialog)));
    if (next == nullptr) {
      SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
      return kFail;
    }
    ++records;
    current->pstNext = next;
    current = next;
    p = marker + markerLen;
  }
  return kOk;
}

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
