// The records the player reads and fills: layouts pinned on the 32-bit target.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include "subdec/ass.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AssInput) == 36, "AssInput size");
static_assert(offsetof(AssInput, uiType) == 0, "uiType");
static_assert(offsetof(AssInput, au8Reserved) == 4, "reserved bytes");
static_assert(offsetof(AssInput, uiDataLen) == 20, "uiDataLen");
static_assert(offsetof(AssInput, pszData) == 24, "pszData");
static_assert(offsetof(AssInput, uiExtraDataLen) == 28, "uiExtraDataLen");
static_assert(offsetof(AssInput, pExtraData) == 32, "pExtraData");

static_assert(sizeof(AssDialog) == 21636, "AssDialog size");
static_assert(offsetof(AssDialog, aszField) == 0, "aszField");
static_assert(offsetof(AssDialog, szText) == 1152, "szText");
static_assert(offsetof(AssDialog, pstNext) == 21632, "AssDialog pstNext");

static_assert(sizeof(AssParseHand) == 124, "AssParseHand size");
static_assert(offsetof(AssParseHand, ppszScriptInfo) == 0, "ppszScriptInfo");
static_assert(offsetof(AssParseHand, iV4Styles) == 4, "iV4Styles");
static_assert(offsetof(AssParseHand, iStyleFieldNum) == 8, "iStyleFieldNum");
static_assert(offsetof(AssParseHand, aiStyleFieldMap) == 12, "aiStyleFieldMap");
static_assert(offsetof(AssParseHand, pstStyleList) == 108, "pstStyleList");
static_assert(offsetof(AssParseHand, pstEventMap) == 112, "pstEventMap");
static_assert(offsetof(AssParseHand, pszExtraData) == 116, "pszExtraData");
static_assert(offsetof(AssParseHand, uiExtraDataSize) == 120, "uiExtraDataSize");

static_assert(sizeof(AssStyle) == 100, "AssStyle size");
static_assert(offsetof(AssStyle, apszValue) == 0, "apszValue");
static_assert(offsetof(AssStyle, pstNext) == 96, "AssStyle pstNext");

static_assert(sizeof(AssEventMap) == 48, "AssEventMap size");
static_assert(offsetof(AssEventMap, iFieldNum) == 0, "iFieldNum");
static_assert(offsetof(AssEventMap, aiFieldMap) == 4, "aiFieldMap");
static_assert(offsetof(AssEventMap, pstDialogList) == 44, "pstDialogList");
#endif

// What holds on every target: the fixed areas and the field order.
static_assert(sizeof(AssDialog{}.aszField) == 9 * 128, "nine slots of 128 bytes");
static_assert(sizeof(AssDialog{}.szText) == 20480, "text area");
static_assert(offsetof(AssDialog, szText) == sizeof(AssDialog{}.aszField), "text after slots");
static_assert(offsetof(AssParseHand, aiStyleFieldMap) + 24 * sizeof(int32_t) <=
                  offsetof(AssParseHand, pstStyleList),
              "style map before the style list");
static_assert(offsetof(AssInput, uiDataLen) == 20, "16 reserved bytes after the type");

namespace {

TEST(AssAbi, MarkersHoldTheirTexts) {
  EXPECT_STREQ("[v4 Styles]", HEAD_STYLES_FIELD_V4);
  EXPECT_STREQ("[v4+ Styles]", HEAD_STYLES_FIELD_V4P);
  EXPECT_STREQ("Format:", HEAD_STYLES_FORMAT);
  EXPECT_STREQ("Style:", HEAD_STYLES);
  EXPECT_STREQ("[Events]", HEAD_EVENTS);
  EXPECT_STREQ("Dialogue:", HEAD_EVENT_DIALOGUE);
}

}  // namespace
