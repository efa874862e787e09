// SPDX-License-Identifier: BSD-2-Clause
// The records shared with the player: field order and the 32-bit layout.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include "subdec/dvb.h"

namespace {

// The 32-bit layout is pinned in the library's own build (host/abi_layout.cc).

// Every platform: the order of the fields and the widths of the integers.
TEST(DvbAbi, FieldOrderAndWidths) {
  EXPECT_LT(offsetof(SubtDisplayInfo, u16Height), offsetof(SubtDisplayInfo, pu8Palette));
  EXPECT_LT(offsetof(SubtDisplayInfo, pu8Palette), offsetof(SubtDisplayInfo, u8BitDepth));
  EXPECT_LT(offsetof(SubtDisplayInfo, u32DataLen), offsetof(SubtDisplayInfo, pu8Data));
  EXPECT_LT(offsetof(SubtDisplayInfo, pu8Data), offsetof(SubtDisplayInfo, u16DisplayWidth));
  EXPECT_EQ(sizeof(((SubtDisplayInfo *)nullptr)->u16PaletteItem), 2u);
  EXPECT_EQ(sizeof(((DvbsubtOutput *)nullptr)->au8Palette), 1024u);
  EXPECT_EQ(offsetof(DvbsubtOutput, au8Palette), 32u);
  EXPECT_EQ(offsetof(DvbsubtOutput, pu8Data), 1056u);
}

}  // namespace
