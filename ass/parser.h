// Internal steps of the ASS parser, shared between its files.
#ifndef SUBDEC_ASS_PARSER_H
#define SUBDEC_ASS_PARSER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Takes the commas flagged in m (bit k * step for the byte at base + k) into
// out after the got already there; true when that made want of them, *next
// then just past the last.
inline bool AssTakeCommas(const char *base, uint64_t m, int stepLog2, const char **out,
                          int32_t *got, int32_t want, const char **next) {
  while (m != 0) {
    const char *at = base + (__builtin_ctzll(m) >> stepLog2);
    out[(*got)++] = at;
    if (*got == want) {
      *next = at + 1;
      return true;
    }
    m &= m - 1;
  }
  return false;
}

// The commas from p on, in order, into out: at most want of them (want > 0).
// Returns how many, and sets *next to just past the last one stored, or to
// end when fewer than want were found. Sixteen bytes at a time (SSE2) or
// eight where that many are left, every comma of a step taken from one mask
// (the fields of a line are short: a step often holds two or three).
inline int32_t AssCommas(const char *p, const char *end, const char **out, int32_t want,
                         const char **next) {
  int32_t got = 0;
#if defined(__SSE2__)
  // The last sixteen end at end (those before p, already taken, masked off)
  // when the span holds sixteen.
  const __m128i commas = _mm_set1_epi8(',');
  auto maskAt = [&](const char *at) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), commas)));
  };
  if (end - p >= 16) {
    for (; end - p >= 16; p += 16) {
      if (AssTakeCommas(p, maskAt(p), 0, out, &got, want, next)) return got;
    }
    if (p < end) {
      const char *last = end - 16;
      if (AssTakeCommas(last, maskAt(last) & (~0u << (p - last)), 0, out, &got, want, next))
        return got;
    }
    *next = end;
    return got;
  }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
  constexpr uint64_t kCommas = 0x2c2c2c2c2c2c2c2cull;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    w ^= kCommas;
    // The high bit of every byte that was a comma, and of no other.
    const uint64_t m = ~(((w & kLows) + kLows) | w | kLows);
    if (AssTakeCommas(p, m, 3, out, &got, want, next)) return got;
  }
#endif
  for (; p < end; ++p) {
    if (*p != ',') continue;
    out[got++] = p;
    if (got == want) {
      *next = p + 1;
      return got;
    }
  }
  *next = end;
  return got;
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
