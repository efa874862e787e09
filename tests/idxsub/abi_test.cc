// The records shared with the player: field order and layout.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "subdec/idxsub.h"

namespace {

// Where a field of type T lands after a field ending at `end`.
template <typename T>
struct InStruct {
  char c;
  T v;
};
template <typename T>
constexpr size_t Next(size_t end) {
  return (end + offsetof(InStruct<T>, v) - 1) / offsetof(InStruct<T>, v) * offsetof(InStruct<T>, v);
}
#define END_OF(R, f) (offsetof(R, f) + sizeof(((R *)nullptr)->f))
#define FOLLOWS(R, prev, f, T) static_assert(offsetof(R, f) == Next<T>(END_OF(R, prev)), #f)

// Every platform: the fields follow one another with no padding beyond
// natural alignment, in the order the player reads them.
static_assert(offsetof(IdxPacket, au32Reserved0) == 0, "first field");
FOLLOWS(IdxPacket, au32Reserved0, u32Len, uint32_t);
FOLLOWS(IdxPacket, u32Len, pu8Addr, const uint8_t *);
FOLLOWS(IdxPacket, pu8Addr, au32Reserved1, uint32_t);
FOLLOWS(IdxPacket, au32Reserved1, u64Pts, uint64_t);
FOLLOWS(IdxPacket, u64Pts, au32Reserved2, uint32_t);
FOLLOWS(IdxPacket, au32Reserved2, u32Duration, uint32_t);
static_assert(sizeof(((IdxPacket *)nullptr)->au32Reserved0) == 12, "three words");
static_assert(sizeof(((IdxPacket *)nullptr)->au32Reserved1) == 12, "three words");
static_assert(sizeof(((IdxPacket *)nullptr)->au32Reserved2) == 8, "two words");

static_assert(offsetof(IdxSubInfo, u32Head) == 0, "first field");
FOLLOWS(IdxSubInfo, u32Head, u32Reserved0, uint32_t);
FOLLOWS(IdxSubInfo, u32Reserved0, u64Pts, uint64_t);
FOLLOWS(IdxSubInfo, u64Pts, u32Duration, uint32_t);
FOLLOWS(IdxSubInfo, u32Duration, u32PicSize, uint32_t);
FOLLOWS(IdxSubInfo, u32PicSize, pu8PicData, uint8_t *);
FOLLOWS(IdxSubInfo, pu8PicData, u32Reserved1, uint32_t);
FOLLOWS(IdxSubInfo, u32Reserved1, au32Palette, uint32_t);
FOLLOWS(IdxSubInfo, au32Palette, u32Reserved2, uint32_t);
FOLLOWS(IdxSubInfo, u32Reserved2, s32X, int32_t);
FOLLOWS(IdxSubInfo, s32X, s32Y, int32_t);
FOLLOWS(IdxSubInfo, s32Y, s32Width, int32_t);
FOLLOWS(IdxSubInfo, s32Width, s32Height, int32_t);
static_assert(sizeof(((IdxSubInfo *)nullptr)->au32Palette) == 256 * 4, "256 entries");

// The 32-bit layout is pinned in the library's own build (host/abi_layout.cc).

TEST(IdxsubAbi, DefaultColorsAreWordsInMachineOrder) {
  EXPECT_EQ(g_defaultColor[0], 0xFF000000u);
  EXPECT_EQ(g_defaultColor[1], 0x9BBB5900u);
  EXPECT_EQ(g_defaultColor[2], 0x00000000u);
  EXPECT_EQ(g_defaultColor[3], 0xFFFFFF00u);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint8_t want[16] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x59, 0xBB, 0x9B,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(g_defaultColor, want, sizeof want), 0);
#endif
}

}  // namespace
