// The records shared with the player: field order and the 32-bit layout.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include "subdec/dvb.h"

namespace {

#if UINTPTR_MAX == 0xFFFFFFFFu
// The 32-bit target: the offsets the player was built against.
static_assert(offsetof(SubtDisplayInfo, u16X) == 0, "");
static_assert(offsetof(SubtDisplayInfo, u16Y) == 2, "");
static_assert(offsetof(SubtDisplayInfo, u16Width) == 4, "");
static_assert(offsetof(SubtDisplayInfo, u16Height) == 6, "");
static_assert(offsetof(SubtDisplayInfo, pu8Palette) == 8, "");
static_assert(offsetof(SubtDisplayInfo, u8BitDepth) == 12, "");
static_assert(offsetof(SubtDisplayInfo, u16PaletteItem) == 14, "");
static_assert(offsetof(SubtDisplayInfo, u32Duration) == 16, "");
static_assert(offsetof(SubtDisplayInfo, u32DataLen) == 20, "");
static_assert(offsetof(SubtDisplayInfo, pu8Data) == 24, "");
static_assert(offsetof(SubtDisplayInfo, u16DisplayWidth) == 28, "");
static_assert(offsetof(SubtDisplayInfo, u16DisplayHeight) == 30, "");
static_assert(sizeof(SubtDisplayInfo) == 32, "");

static_assert(offsetof(DvbsubtOutput, u32X) == 0, "");
static_assert(offsetof(DvbsubtOutput, u32Y) == 4, "");
static_assert(offsetof(DvbsubtOutput, u32Width) == 8, "");
static_assert(offsetof(DvbsubtOutput, u32Height) == 12, "");
static_assert(offsetof(DvbsubtOutput, u32DisplayWidth) == 16, "");
static_assert(offsetof(DvbsubtOutput, u32DisplayHeight) == 20, "");
static_assert(offsetof(DvbsubtOutput, u32Duration) == 24, "");
static_assert(offsetof(DvbsubtOutput, u32BitDepth) == 28, "");
static_assert(offsetof(DvbsubtOutput, au8Palette) == 32, "");
static_assert(offsetof(DvbsubtOutput, pu8Data) == 1056, "");
static_assert(sizeof(DvbsubtOutput) == 1060, "");
#endif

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
