// ZQ_SO_SUBTITLE_ASS_GetDialogText: a dialogue list flattened into plain text;
// ZQ_SO_SUBTITLE_ASS_FreeDialog: its release.
#include <stdlib.h>
#include <string.h>

#include "ass/parser.h"
#include "host/checked.h"
#include "host/log.h"
#include "host/plain_alloc.h"

namespace subdec {
namespace ass {
namespace {

// First c at or after from inside the text, or null. The answer for an
// earlier start still holds while it lies ahead (no c between), and a miss
// holds for every later start; only a closer already passed is searched
// again.
struct CloserCache {
  const char *pszFrom;  // start of the search that gave pszAt; null: none yet
  const char *pszAt;    // its answer
};

const char *FindInText(const char *from, const char *textEnd, char c, CloserCache *cache) {
  if (cache->pszFrom != nullptr && from >= cache->pszFrom &&
      (cache->pszAt == nullptr || cache->pszAt >= from)) {
    return cache->pszAt;
  }
  cache->pszFrom = from;
  cache->pszAt = AssFindChar(from, textEnd, c);
  return cache->pszAt;
}

// The bytes the flattening treats apart from plain text.
struct SpecialTable {
  bool is[256];
};

constexpr SpecialTable MakeSpecialTable() {
  SpecialTable t{};
  t.is[static_cast<unsigned char>('\0')] = true;
  t.is[static_cast<unsigned char>('\r')] = true;
  t.is[static_cast<unsigned char>('<')] = true;
  t.is[static_cast<unsigned char>('{')] = true;
  t.is[static_cast<unsigned char>('\\')] = true;
  return t;
}

constexpr SpecialTable kSpecial = MakeSpecialTable();

}  // namespace

int32_t AssIgnoreTextStyle(const char *pszText, size_t textCap, char *pszDest, int32_t space) {
  if (pszDest == nullptr || space <= 0 || pszText == nullptr || pszText[0] == '\0') {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "AssIgnoreTextStyle", "%s", kCheckFail);
    return 0;
  }
  // The record's zero ends the text; the area's size bounds it as well, for
  // records that did not come from the parser.
  const char *end = pszText + textCap;
  const char *p = pszText;
  int32_t written = 0;
  bool lineBreak = false;
  CloserCache angle = {nullptr, nullptr};
  CloserCache brace = {nullptr, nullptr};
  while (p < end && written < space) {
    // A run of plain characters is copied as it stands.
    const size_t room = static_cast<size_t>(space - written);
    const char *runEnd = static_cast<size_t>(end - p) < room ? end : p + room;
    const char *run = p;
    while (p < runEnd && !kSpecial.is[static_cast<unsigned char>(*p)]) ++p;
    if (p != run) {
      memcpy(pszDest + written, run, static_cast<size_t>(p - run));
      written += static_cast<int32_t>(p - run);
      lineBreak = false;
      continue;
    }
    const char c = *p;
    if (c == '\0') break;
    const char next = p + 1 < end ? p[1] : '\0';
    if (c == '\r') {
      ++p;
    } else if (c == '<' || c == '{') {
      const char *close =
          c == '<' ? FindInText(p, end, '>', &angle) : FindInText(p, end, '}', &brace);
      if (close != nullptr) {
        p = close + 1;
      } else {
        pszDest[written++] = c;
        ++p;
      }
    } else if (next == 'n' || next == 'h') {  // c is a backslash
      pszDest[written++] = ' ';
      p += 2;
    } else if (next == 'N') {
      // A run of line breaks, whatever stands between them but text, is one.
      if (!lineBreak) pszDest[written++] = '\n';
      lineBreak = true;
      p += 2;
    } else {
      pszDest[written++] = c;
      lineBreak = false;
      ++p;
    }
  }
  return written < space ? written : 0;
}

}  // namespace ass
}  // namespace subdec

using namespace subdec::ass;

SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_GetDialogText(const AssDialog *pstDialog, char **ppszText,
                                                    int32_t *piTextLen) {
  constexpr const char *kStep = "ZQ_SO_SUBTITLE_ASS_GetDialogText";
  if (ppszText == nullptr || pstDialog == nullptr || piTextLen == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, kStep, "%s", kCheckFail);
    return kFail;
  }
  // Work space: only the bytes the flattening writes are ever read, so it
  // is not cleared first.
  char *temp = static_cast<char *>(subdec::PlainMalloc(ASS_DIALOG_TEXT_LEN));
  if (temp == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "ERROR: malloc pszTempBuff failed! ");
    return kFail;
  }
  int32_t n = 0;
  for (const AssDialog *d = pstDialog; d != nullptr; d = d->pstNext) {
    n += AssIgnoreTextStyle(d->szText, sizeof d->szText, temp + n, ASS_DIALOG_TEXT_LEN - n);
  }
  char *text = static_cast<char *>(AssMallocSet(static_cast<size_t>(n) + 1));
  *ppszText = text;
  if (n == 0 || text == nullptr) {
    free(temp);
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "ERROR: ZQ_SO_SUBTITLE_ASS_GetDialogText failed! ");
    return kFail;
  }
  if (temp[n - 1] == '\n') --n;
  SUBDEC_MEMCPY_S(kStep, text, static_cast<size_t>(n) + 1, temp, static_cast<size_t>(n));
  *piTextLen = n;
  free(temp);
  return kOk;
}

SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_FreeDialog(AssDialog **ppstDialog) {
  if (ppstDialog == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_TRACE, "ZQ_SO_SUBTITLE_ASS_FreeDialog", "%s", kCheckFail);
    return kFail;
  }
  AssDialog *first = *ppstDialog;
  *ppstDialog = nullptr;
  AssFreeDialogList(first);
  return kOk;
}

// SPDX-License-Identifier: BSD-2-Clause
