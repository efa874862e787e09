// The layouts of the records the player shares with the library, as the
// player's 32-bit ARM build (ILP32) was compiled against them. Compiled into
// every build of the library, so a build for such a target (the Android NDK's
// armeabi-v7a, Debian's armhf) fails when a record moves. Emits no code.
#include <stddef.h>
#include <stdint.h>

#include "subdec/ass.h"
#include "subdec/dvb.h"
#include "subdec/dvb_page.h"
#include "subdec/idxsub.h"
#include "subdec/pgs.h"

#if UINTPTR_MAX == 0xFFFFFFFFu

namespace {

// A record's size: its fields' end rounded up to its alignment.
constexpr size_t RoundUp(size_t n, size_t align) { return (n + align - 1) / align * align; }

}  // namespace

// ASS
static_assert(sizeof(AssInput) == 36, "AssInput size");
// The size check alone would miss two fields of equal width changing places, so the offsets are
// pinned as well. A 64-bit build skips this whole block, so a moved field shows up only when a
// 32-bit target is compiled.
static_assert(offsetof(AssInput, uiType) == 0, "uiType");
// These bytes run up to uiDataLen, 20 - 4 = 16 of them. A field carved out of them must leave that
// total alone, or the lengths and pointers behind it shift.
static_assert(offsetof(AssInput, au8Reserved) == 4, "reserved bytes");
static_assert(offsetof(AssInput, uiDataLen) == 20, "uiDataLen");
static_assert(offsetof(AssInput, pszData) == 24, "pszData");
static_assert(offsetof(AssInput, uiExtraDataLen) == 28, "uiExtraDataLen");
static_assert(offsetof(AssInput, pExtraData) == 32, "pExtraData");

static_assert(sizeof(AssDialog) == 21636, "AssDialog size");
static_assert(offsetof(AssDialog, aszField) == 0, "aszField");
// Leaves 21632 - 1152 = 20480 bytes for the text before the link. Changing the room for aszField
// or szText moves pstNext and the size with it.
static_assert(offsetof(AssDialog, szText) == 1152, "szText");
static_assert(offsetof(AssDialog, pstNext) == 21632, "AssDialog pstNext");

static_assert(sizeof(AssParseHand) == 124, "AssParseHand size");
static_assert(offsetof(AssParseHand, ppszScriptInfo) == 0, "ppszScriptInfo");
static_assert(offsetof(AssParseHand, iV4Styles) == 4, "iV4Styles");
static_assert(offsetof(AssParseHand, iStyleFieldNum) == 8, "iStyleFieldNum");
// Spans 108 - 12 = 96 bytes, 24 entries of four bytes. AssStyle below has the same 96 bytes ahead
// of its link, 24 pointers at this pointer size, so the two tables have equal slot counts.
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
// 44 - 4 = 40 bytes, ten four-byte entries. Another entry would push pstDialogList off 44.
static_assert(offsetof(AssEventMap, aiFieldMap) == 4, "aiFieldMap");
static_assert(offsetof(AssEventMap, pstDialogList) == 44, "pstDialogList");

// DVB
static_assert(offsetof(SubtDisplayInfo, u16X) == 0, "");
static_assert(offsetof(SubtDisplayInfo, u16Y) == 2, "");
static_assert(offsetof(SubtDisplayInfo, u16Width) == 4, "");
static_assert(offsetof(SubtDisplayInfo, u16Height) == 6, "");
// A pointer takes four bytes here, which puts u8BitDepth at 12. With eight-byte pointers the later
// fields would move, one reason these figures apply to 32-bit targets only.
static_assert(offsetof(SubtDisplayInfo, pu8Palette) == 8, "");
static_assert(offsetof(SubtDisplayInfo, u8BitDepth) == 12, "");
// Byte 13 is padding: the 16-bit field needs an even offset after the single byte at 12.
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
// The palette lies inside this record, unlike the pointer in SubtDisplayInfo: 1056 - 32 = 1024
// bytes, or 256 entries of four bytes.
static_assert(offsetof(DvbsubtOutput, au8Palette) == 32, "");
static_assert(offsetof(DvbsubtOutput, pu8Data) == 1056, "");
static_assert(sizeof(DvbsubtOutput) == 1060, "");

// IDX/SUB: 64-bit integers are 8-byte aligned on ARM (4 on x86).
static_assert(offsetof(IdxPacket, u32Len) == 12, "");
static_assert(offsetof(IdxPacket, pu8Addr) == 16, "");
// 32 is a multiple of 8, so this offset suits both alignments of a 64-bit integer; only the tail
// of the record differs.
static_assert(offsetof(IdxPacket, u64Pts) == 32, "");
static_assert(offsetof(IdxPacket, u32Duration) == 48, "");
// With 8-byte alignment (52 + 7) / 8 * 8 gives 56; with 4-byte alignment (52 + 3) / 4 * 4 stays at
// 52.
static_assert(sizeof(IdxPacket) == RoundUp(52, alignof(uint64_t)), "52 bytes plus tail padding");
static_assert(offsetof(IdxSubInfo, u64Pts) == 8, "");
static_assert(offsetof(IdxSubInfo, u32Duration) == 16, "");
static_assert(offsetof(IdxSubInfo, u32PicSize) == 20, "");
static_assert(offsetof(IdxSubInfo, pu8PicData) == 24, "");
// pu8PicData ends at 28, so four bytes lie between it and the palette. The palette then fills 1024
// bytes, 256 32-bit entries, up to 1056.
static_assert(offsetof(IdxSubInfo, au32Palette) == 32, "");
static_assert(offsetof(IdxSubInfo, u32Reserved2) == 1056, "");
static_assert(offsetof(IdxSubInfo, s32X) == 1060, "");
static_assert(offsetof(IdxSubInfo, s32Y) == 1064, "");
static_assert(offsetof(IdxSubInfo, s32Width) == 1068, "");
static_assert(offsetof(IdxSubInfo, s32Height) == 1072, "");
// The last field ends at 1072 + 4 = 1076, which rounds up to 1080 with 8-byte alignment and stays
// 1076 with 4-byte alignment.
static_assert(sizeof(IdxSubInfo) == RoundUp(1076, alignof(uint64_t)),
              "1076 bytes plus tail padding");

// PGS
static_assert(offsetof(PgsBitmapData, reserved) == 0, "");
static_assert(offsetof(PgsBitmapData, size) == 4, "");
static_assert(offsetof(PgsBitmapData, pts) == 8, "");
static_assert(offsetof(PgsBitmapData, pixels) == 16, "");
// The pointer ends at 20 and four bytes of tail padding bring the size to a multiple of 8.
static_assert(sizeof(PgsBitmapData) == 24, "");
// A fixed 8, not alignof(uint64_t) as for IDX/SUB, so the record must be 8-byte aligned even on a
// 32-bit target where a plain 64-bit integer aligns to 4.
static_assert(alignof(PgsBitmapData) == 8, "");

static_assert(offsetof(PgsBitmapFormat, x) == 0, "");
static_assert(offsetof(PgsBitmapFormat, y) == 4, "");
static_assert(offsetof(PgsBitmapFormat, width) == 8, "");
static_assert(offsetof(PgsBitmapFormat, height) == 12, "");
static_assert(offsetof(PgsBitmapFormat, video_width) == 16, "");
static_assert(offsetof(PgsBitmapFormat, video_height) == 20, "");
static_assert(offsetof(PgsBitmapFormat, bits_per_pixel) == 24, "");
static_assert(offsetof(PgsBitmapFormat, bits_per_color) == 28, "");
static_assert(offsetof(PgsBitmapFormat, color_count) == 32, "");
static_assert(offsetof(PgsBitmapFormat, palette) == 36, "");
static_assert(offsetof(PgsBitmapFormat, reserved) == 40, "");
static_assert(sizeof(PgsBitmapFormat) == 44, "");

static_assert(offsetof(PgsSubData, data) == 0, "");
// The format starts right after the 24 bytes of PgsBitmapData, tail padding included.
static_assert(offsetof(PgsSubData, format) == 24, "");
// 24 + 44 = 68, rounded up to 72 because the record takes over the 8-byte alignment of its data
// member.
static_assert(sizeof(PgsSubData) == 72, "");

// DVB page handle
static_assert(offsetof(DvbsubtPageRegion, u16X) == 0, "");
static_assert(offsetof(DvbsubtPageRegion, u16Y) == 2, "");
static_assert(offsetof(DvbsubtPageRegion, u16Width) == 4, "");
static_assert(offsetof(DvbsubtPageRegion, u16Height) == 6, "");
static_assert(offsetof(DvbsubtPageRegion, u16Stride) == 8, "");
static_assert(offsetof(DvbsubtPageRegion, u8RegionId) == 10, "");
static_assert(offsetof(DvbsubtPageRegion, u8Depth) == 11, "");
// Five 16-bit fields and two single bytes fill 0 to 11 exactly, so the pointer lands on 12 without
// padding.
static_assert(offsetof(DvbsubtPageRegion, pu8Pixels) == 12, "");
static_assert(offsetof(DvbsubtPageRegion, pu8Palette) == 16, "");
// An array of regions steps by this size, so a changed size misplaces the regions after the first
// even if the offsets hold.
static_assert(sizeof(DvbsubtPageRegion) == 20, "");
static_assert(offsetof(DvbsubtPage, s64Pts) == 0, "");
static_assert(offsetof(DvbsubtPage, u32TimeOutMs) == 8, "");
static_assert(offsetof(DvbsubtPage, u16DisplayWidth) == 12, "");
static_assert(offsetof(DvbsubtPage, u16DisplayHeight) == 14, "");
static_assert(offsetof(DvbsubtPage, bChanged) == 16, "");
static_assert(offsetof(DvbsubtPage, bTimedOut) == 17, "");
static_assert(offsetof(DvbsubtPage, u8PageState) == 18, "");
static_assert(offsetof(DvbsubtPage, u8PageVersion) == 19, "");
static_assert(offsetof(DvbsubtPage, u32RegionNum) == 20, "");
static_assert(offsetof(DvbsubtPage, pstRegion) == 24, "");
static_assert(offsetof(DvbsubtPage, u8Matrix) == 28, "");
static_assert(offsetof(DvbsubtPage, u8Range) == 29, "");
static_assert(offsetof(DvbsubtPage, bDamaged) == 30, "");
// This byte fills the record to 32, a multiple of 8, so the size needs no tail padding under
// either alignment of s64Pts.
static_assert(offsetof(DvbsubtPage, u8Reserved) == 31, "");
static_assert(sizeof(DvbsubtPage) == 32, "");

#endif

// SPDX-License-Identifier: BSD-2-Clause
