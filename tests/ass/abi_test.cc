// SPDX-License-Identifier: BSD-2-Clause
// The records the player reads and fills: layouts pinned on the 32-bit target.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include "subdec/ass.h"

// The 32-bit layout is pinned in the library's own build (host/abi_layout.cc).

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
