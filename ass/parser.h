// Internal steps of the ASS parser, shared between its files.
#ifndef SUBDEC_ASS_PARSER_H
#define SUBDEC_ASS_PARSER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "subdec/ass.h"

namespace subdec {
namespace ass {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = -1;

// The soft-failure line most steps log at trace level.
constexpr const char *kCheckFail = "ass check return fail.";

// Records one packet may produce (one per Dialogue line or marker): about
// 5.3 MiB of 21.6 KB records. A packet with more keeps its first lines.
constexpr int32_t kMaxDialogRecords = 256;

// Size of the name and value work buffers of the Format and Style lines.
constexpr size_t kWorkLen = 256;

extern const char *const SCRIPT_INFO_KEYS[ASS_SCRIPT_INFO_NUM];
extern const char *const STYLE_FIELD_NAMES[ASS_STYLE_FIELD_NUM];
extern const char *const EVENT_FIELD_NAMES[ASS_EVENT_FIELD_NUM];

// The handle as the parser allocates it: the public record, then what the
// parser keeps for itself. Players only ever see the record at its start.
struct AssHandleBlock {
  AssParseHand hand;
  uint32_t uiCopyLen;  // length of the header copy's text (up to its first zero)
};

inline AssHandleBlock *BlockOf(AssParseHand *pstHand) {
  return reinterpret_cast<AssHandleBlock *>(pstHand);
}
inline const AssHandleBlock *BlockOf(const AssParseHand *pstHand) {
  return reinterpret_cast<const AssHandleBlock *>(pstHand);
}

// ---- allocation (alloc.cc)
void *AssMallocSet(size_t size);
void AssFreeStruct(char **ppszList, int32_t count);
void AssFreeStyleList(AssStyle *pstStyle);
void AssFreeDialogList(AssDialog *pstDialog);
void AssDestroyEventMap(AssParseHand *pstHand);

// ---- bounded searches (search.cc). Each stops at a zero byte or at end,
// whichever comes first, so it never reads past either.
const char *AssFindNoCase(const char *from, const char *end, const char *key);
const char *AssFindChar(const char *from, const char *end, char c);
size_t AssKeyLen(const char *key);

// The first comma at or after p, or end; eight bytes at a time where eight
// are left (the fields of a line are short, so this stays inline).
inline const char *AssNextComma(const char *p, const char *end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    w ^= kOnes * static_cast<unsigned char>(',');
    // The lowest flagged byte is the first comma (flags above it may be false).
    const uint64_t m = (w - kOnes) & ~w & kHighs;
    if (m != 0) return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != ',') ++p;
  return p;
}

// ---- header (extra_data.cc, script_info.cc, styles.cc, events.cc)
int32_t AssInputParse(const AssInput *pstInput);
// Sets *pbChanged to whether the header steps must run.
int32_t AssParseExtraData(const AssInput *pstInput, AssParseHand *pstHand, bool *pbChanged);
int32_t AssInitScript(AssParseHand *pstHand);
int32_t AssInitStyles(AssParseHand *pstHand);
int32_t BulidStyleMap(AssParseHand *pstHand, const char *p);
int32_t ParseStyles(AssParseHand *pstHand, const char *p, const char *end);
int32_t AssInitEvents(AssParseHand *pstHand);
int32_t BulidEventMap(AssParseHand *pstHand, const char *p);
// Looks a Format name up in a field-name table; -1 when none matches.
int32_t AssLookupField(const char *const *names, int32_t count, const char *name);

// ---- packet (dialogue.cc)
int32_t AssParseDialog(const AssInput *pstInput, AssParseHand *pstHand);

// ---- text (dialog_text.cc)
int32_t AssIgnoreTextStyle(const char *pszText, size_t textCap, char *pszDest, int32_t space);

}  // namespace ass
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
