/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — ASS/SSA text subtitle parser.
 *
 * Every packet arrives with the stream's script header. The header becomes
 * script information, style records and an event-field map kept in a parse
 * handle; the packet's "Dialogue:" lines become dialogue records handed to the
 * caller; a dialogue list can be flattened into plain text.
 *
 * The records below are shared with the player, which fills AssInput and reads
 * the others: their field order and widths are fixed on the 32-bit target.
 * The player must not write into a handle or into the blocks it points to;
 * dialogue records it owns may be read freely before FreeDialog.
 */
#ifndef SUBDEC_ASS_H
#define SUBDEC_ASS_H

#include <stdint.h>

#include "subdec/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASS_SCRIPT_INFO_NUM 16    /* entries of the script-information table */
#define ASS_STYLE_FIELD_NUM 24    /* fields of a style record */
#define ASS_EVENT_FIELD_NUM 10    /* fields of a Dialogue line, the text included */
#define ASS_DIALOG_FIELD_NUM 9    /* fields of a Dialogue line before its text */
#define ASS_DIALOG_FIELD_LEN 128  /* bytes of one field slot, terminator included */
#define ASS_DIALOG_TEXT_LEN 20480 /* bytes of the text area, terminator included */

/** What the player passes with each packet. Read only. */
typedef struct AssInput {
  uint32_t uiType;         /**< input type; only 2 is accepted */
  uint8_t au8Reserved[16]; /**< player's own bytes, never read */
  uint32_t uiDataLen;      /**< packet text length in bytes, terminator not counted; 0 is refused */
  const char *pszData;     /**< packet text; the player must put a zero at pszData[uiDataLen]
                                (the parser itself reads only the uiDataLen bytes before it) */
  uint32_t uiExtraDataLen; /**< script header length in bytes; 0 is refused */
  const uint8_t *pExtraData; /**< script header bytes, no terminator needed; NULL is refused */
} AssInput;

/** One Style line: the values placed by the styles Format line. */
typedef struct AssStyle {
  char *apszValue[ASS_STYLE_FIELD_NUM]; /**< value of each style field, NULL when none reached it */
  struct AssStyle *pstNext;             /**< next style record, NULL at the end */
} AssStyle;

/** One Dialogue line. The parser clears a record before filling it. */
typedef struct AssDialog {
  char aszField[ASS_DIALOG_FIELD_NUM][ASS_DIALOG_FIELD_LEN]; /**< fields Layer_Marked, Start, End,
                                                                Style, Name, MarginL, MarginR,
                                                                MarginV, Effect: at most 127
                                                                characters each, terminated */
  char szText[ASS_DIALOG_TEXT_LEN]; /**< text with its markup and closing line feed, at most
                                         20479 bytes, always terminated */
  struct AssDialog *pstNext;        /**< next record of the list, NULL at the end */
} AssDialog;

/** The events Format line as a map, and the list under construction. */
typedef struct AssEventMap {
  int32_t iFieldNum;                       /**< entries set in aiFieldMap, 0 to 10 */
  int32_t aiFieldMap[ASS_EVENT_FIELD_NUM]; /**< entry k: event field (0-9) of the k-th name */
  AssDialog *pstDialogList;                /**< records of a call that failed; NULL otherwise */
} AssEventMap;

/** The parse handle: what the parser learned from the last header. */
typedef struct AssParseHand {
  char **ppszScriptInfo;  /**< 16 strings, one per script-info key; NULL before the first header */
  int32_t iV4Styles;      /**< 1 when the header had "[v4 Styles]", 0 for "[v4+ Styles]" */
  int32_t iStyleFieldNum; /**< valid entries of aiStyleFieldMap, 0 to 24 */
  int32_t aiStyleFieldMap[ASS_STYLE_FIELD_NUM]; /**< entry k: style field (0-23) of the k-th name */
  AssStyle *pstStyleList;                       /**< first style record, or NULL */
  AssEventMap *pstEventMap;                     /**< the event map, or NULL */
  char *pszExtraData; /**< copy of the last header, zero-filled to uiExtraDataSize; or NULL */
  uint32_t
      uiExtraDataSize; /**< bytes of the copy's buffer, at least its length + 1; never shrinks */
} AssParseHand;

/** Section and line markers of a script header, zero-terminated. */
#ifdef __cplusplus
#define SUBDEC_ASS_MARKER SUBDEC_API const char /* extern "C" already makes it a declaration */
#else
#define SUBDEC_ASS_MARKER SUBDEC_API extern const char
#endif
SUBDEC_ASS_MARKER HEAD_STYLES_FIELD_V4[];  /**< "[v4 Styles]" */
SUBDEC_ASS_MARKER HEAD_STYLES_FIELD_V4P[]; /**< "[v4+ Styles]" */
SUBDEC_ASS_MARKER HEAD_STYLES_FORMAT[];    /**< "Format:", for both Format lines */
SUBDEC_ASS_MARKER HEAD_STYLES[];           /**< "Style:" */
SUBDEC_ASS_MARKER HEAD_EVENTS[];           /**< "[Events]" */
SUBDEC_ASS_MARKER HEAD_EVENT_DIALOGUE[];   /**< "Dialogue:" */
#undef SUBDEC_ASS_MARKER

/**
 * Creates an empty parse handle.
 *
 * @param ppstHand receives the new handle
 * @return 0  the handle was stored;
 *         -1 @p ppstHand is NULL or the allocation failed (*ppstHand unchanged).
 * @note The caller owns the handle until ZQ_SO_SUBTITLE_ASS_DeinitParseHand.
 */
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_InitParseHand(AssParseHand **ppstHand);

/**
 * Releases a parse handle and everything it holds, pending records included.
 *
 * @param pstHand the handle
 * @return 0 on success; -1 when @p pstHand is NULL.
 * @note The caller's pointer to the handle is left dangling: drop it.
 */
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_DeinitParseHand(AssParseHand *pstHand);

/**
 * Parses the header when it differs from the last one, then the packet's
 * Dialogue lines.
 *
 * @param pstInput   the packet and the header
 * @param ppstDialog receives the first record of the new dialogue list
 * @param pstHand    the handle
 * @return 0  a list was stored (a line that could not be split ends it with an
 *            empty record);
 *         -1 NULL argument, wrong type, no header, a header that could not be
 *            parsed, no event map, no "Dialogue:" in the packet or a failed
 *            allocation. *ppstDialog is unchanged; records already made stay in
 *            the handle and the next call reuses them.
 * @note On success the list belongs to the caller, who releases it with
 *       ZQ_SO_SUBTITLE_ASS_FreeDialog. A header that failed once is not parsed
 *       again until it changes.
 */
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_StartParse(const AssInput *pstInput, AssDialog **ppstDialog,
                                                 AssParseHand *pstHand);

/**
 * Joins the texts of a dialogue list into one plain text: tags in braces and
 * angle brackets dropped, \n and \h as blanks, runs of \N as one line feed,
 * carriage returns removed, one closing line feed removed.
 *
 * @param pstDialog first record of the list (not changed)
 * @param ppszText  receives the text
 * @param piTextLen receives its length in bytes
 * @return 0  text and length stored;
 *         -1 NULL argument or failed work allocation (nothing stored), or the
 *            list gave no text or the result could not be allocated
 *            (*ppszText is then an empty string or NULL; *piTextLen unchanged).
 * @note Whatever is stored through @p ppszText, also on failure, belongs to the
 *       caller and is released with free().
 */
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_GetDialogText(const AssDialog *pstDialog, char **ppszText,
                                                    int32_t *piTextLen);

/**
 * Releases a dialogue list.
 *
 * @param ppstDialog the caller's pointer to the first record; set to NULL
 * @return 0 on success, also for an empty list; -1 when @p ppstDialog is NULL.
 */
SUBDEC_API int32_t ZQ_SO_SUBTITLE_ASS_FreeDialog(AssDialog **ppstDialog);

#ifdef __cplusplus
}
#endif

#endif /* SUBDEC_ASS_H */
