// SPDX-License-Identifier: BSD-2-Clause
// The records shared with the player: field order and layout.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "subdec/idxsub.h"
#include "subdec/idxsub_decoder.h"

namespace {

// Where a field of type T lands after a field ending at `end`.
template <typename T>
struct InStruct {
  // The char pushes v to the first offset its alignment allows, so offsetof(InStruct<T>, v) is the
  // alignment T gets as a struct member. For a 64-bit integer that is 4 on i386 Linux and 8 on
  // 32-bit ARM.
  char c;
  T v;
};
template <typename T>
constexpr size_t Next(size_t end) {
  // Rounds end up to a multiple of that alignment, the division dropping the remainder: with
  // alignment 8, an end of 20 gives 27 / 8 * 8 = 24, and 24 stays 24.
  return (end + offsetof(InStruct<T>, v) - 1) / offsetof(InStruct<T>, v) * offsetof(InStruct<T>, v);
}
// sizeof does not evaluate its operand, so the null pointer is never read through. For an array
// field it counts the whole array.
#define END_OF(R, f) (offsetof(R, f) + sizeof(((R *)nullptr)->f))
// T matters only through its alignment, so an array field is given its element type. #f makes the
// field's name the message when the check fails.
#define FOLLOWS(R, prev, f, T) static_assert(offsetof(R, f) == Next<T>(END_OF(R, prev)), #f)

// Every platform: the fields follow one another with no padding beyond
// natural alignment, in the order the player reads them.
static_assert(offsetof(IdxPacket, au32Reserved0) == 0, "first field");
FOLLOWS(IdxPacket, au32Reserved0, u32Len, uint32_t);
FOLLOWS(IdxPacket, u32Len, pu8Addr, const uint8_t *);
FOLLOWS(IdxPacket, pu8Addr, au32Reserved1, uint32_t);
// With 8-byte pointers au32Reserved1 ends at 36 and u64Pts lands at 40; with 4-byte pointers it
// ends at 32 and u64Pts follows at once.
FOLLOWS(IdxPacket, au32Reserved1, u64Pts, uint64_t);
FOLLOWS(IdxPacket, u64Pts, au32Reserved2, uint32_t);
FOLLOWS(IdxPacket, au32Reserved2, u32Duration, uint32_t);
// FOLLOWS measures from the real end of the previous field, so a resized array would move
// everything after it and still pass. The array lengths therefore need their own checks.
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

// The disc-picture decoder's records, the same way.
static_assert(offsetof(IdxsubUnit, pu8Data) == 0, "first field");
FOLLOWS(IdxsubUnit, pu8Data, u32Len, uint32_t);
FOLLOWS(IdxsubUnit, u32Len, u64Pts, uint64_t);
FOLLOWS(IdxsubUnit, u64Pts, pu32Palette, const uint32_t *);
FOLLOWS(IdxsubUnit, pu32Palette, pu8Buffer, uint8_t *);
FOLLOWS(IdxsubUnit, pu8Buffer, u32BufferSize, uint32_t);
static_assert(offsetof(IdxsubColourChange, s32AtMs) == 0, "first field");
FOLLOWS(IdxsubColourChange, s32AtMs, au8Rgba, uint8_t);
// A multiple of 4, so entries sit back to back in astChange, whose total size is checked below as
// a count times 20.
static_assert(sizeof(IdxsubColourChange) == 20, "no padding");
static_assert(offsetof(IdxsubPicture, u64Pts) == 0, "first field");
FOLLOWS(IdxsubPicture, u64Pts, s32StartMs, int32_t);
FOLLOWS(IdxsubPicture, s32StartMs, s32EndMs, int32_t);
FOLLOWS(IdxsubPicture, s32EndMs, bForced, uint32_t);
FOLLOWS(IdxsubPicture, bForced, s32X, int32_t);
FOLLOWS(IdxsubPicture, s32X, s32Y, int32_t);
FOLLOWS(IdxsubPicture, s32Y, s32Width, int32_t);
FOLLOWS(IdxsubPicture, s32Width, s32Height, int32_t);
FOLLOWS(IdxsubPicture, s32Height, pu8Pixels, uint8_t *);
FOLLOWS(IdxsubPicture, pu8Pixels, au8Rgba, uint8_t);
FOLLOWS(IdxsubPicture, au8Rgba, u32ChangeCount, uint32_t);
// int32_t stands in for IdxsubColourChange, whose alignment comes from its s32AtMs.
FOLLOWS(IdxsubPicture, u32ChangeCount, astChange, int32_t);
static_assert(sizeof(((IdxsubPicture *)nullptr)->astChange) == IDXSUB_CHANGES_MAX * 20, "");
#if UINTPTR_MAX == 0xFFFFFFFFu
// On the 32-bit player (ILP32, 8-byte aligned 64-bit integers).
static_assert(offsetof(IdxsubUnit, u64Pts) == 8, "");
static_assert(offsetof(IdxsubUnit, u32BufferSize) == 24, "");
// u32BufferSize ends at 28; the 8-byte alignment of u64Pts rounds the size up to 32.
static_assert(sizeof(IdxsubUnit) == 32, "");
// Eight bytes of u64Pts and seven 4-byte fields: 8 + 28 = 36.
static_assert(offsetof(IdxsubPicture, pu8Pixels) == 36, "");
static_assert(offsetof(IdxsubPicture, au8Rgba) == 40, "");
static_assert(offsetof(IdxsubPicture, astChange) == 60, "");
static_assert(offsetof(IdxsubPicture, bDamaged) == 220, "");
static_assert(offsetof(IdxsubPicture, u16CanvasWidth) == 224, "");
static_assert(sizeof(IdxsubPicture) == 232, "");
#endif

TEST(IdxsubAbi, DefaultColorsAreWordsInMachineOrder) {
  EXPECT_EQ(g_defaultColor[0], 0xFF000000u);
  EXPECT_EQ(g_defaultColor[1], 0x9BBB5900u);
  EXPECT_EQ(g_defaultColor[2], 0x00000000u);
  EXPECT_EQ(g_defaultColor[3], 0xFFFFFF00u);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The same four words, lowest byte first: 0x9BBB5900 is stored as 00 59 BB 9B.
  const uint8_t want[16] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x59, 0xBB, 0x9B,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(g_defaultColor, want, sizeof want), 0);
#endif
}

}  // namespace
