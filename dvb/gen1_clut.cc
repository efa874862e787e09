// CLUT definition segments: records found by id, entries converted from
// Y, Cr, Cb, T to red, green, blue and 255 - T in integer arithmetic.
#include "dvb/decoder.h"
#include "host/log.h"

namespace subdec {
namespace dvb {

namespace {

// v / 1000 truncated toward zero, held to 0..255.
uint8_t Clip(int32_t v) {
  if (v > 255999) return 255;
  const int32_t q = v / 1000;
  return static_cast<uint8_t>(q <= 0 ? 0 : q);
}

void StoreEntry(uint8_t *table, uint32_t id, const uint8_t rgba[4]) {
  for (uint32_t i = 0; i < 4; ++i) table[id * 4 + i] = rgba[i];
}

}  // namespace

SubtClut *SubtParseFindClutId(SubtParseCtx *ctx, uint8_t u8ClutId) {
  for (uint32_t i = 1; i <= SUBT_CLUT_NUM_MAX; ++i) {
    if (ctx->astClut[i].u8ClutId == u8ClutId) return &ctx->astClut[i];
  }
  for (uint32_t i = 1; i <= SUBT_CLUT_NUM_MAX; ++i) {
    SubtClut &c = ctx->astClut[i];
    if (c.u8ClutId == 0 && c.u8Version == SUBT_CLUT_FREE_VERSION) return &c;
  }
  return nullptr;
}

// Only a record that a segment of this payload was decoded into: a free
// record's zeroed tables must never stand for a region's palette.
SubtClut *SubtFindDecodedClut(SubtParseCtx *ctx, uint8_t u8ClutId) {
  for (uint32_t i = 1; i <= SUBT_CLUT_NUM_MAX; ++i) {
    SubtClut &c = ctx->astClut[i];
    if (c.u8ClutId == u8ClutId && c.u8Version != SUBT_CLUT_FREE_VERSION) return &c;
  }
  return nullptr;
}

void SubtParseClutRgb(SubtClut *clut, uint8_t u8EntryId, uint8_t u8Flags, int32_t s32Y,
                      int32_t s32Cr, int32_t s32Cb, int32_t s32T) {
  constexpr const char *kStep = "SubtParseClutRgb";
  int32_t y = 0;
  int32_t cr = -128;
  int32_t cb = -128;
  uint8_t fourth = 0;
  if (s32Y != 0) {
    y = 1164 * s32Y - 18624;
    cr = s32Cr - 128;
    cb = s32Cb - 128;
    fourth = static_cast<uint8_t>(255 - s32T);
  }
  const uint8_t rgba[4] = {Clip(y + 1793 * cr), Clip(y - 213 * cb - 534 * cr), Clip(y + 2115 * cb),
                           fourth};

  const bool f2 = (u8Flags & 0x80u) != 0;
  const bool f4 = (u8Flags & 0x40u) != 0;
  const bool f8 = (u8Flags & 0x20u) != 0;
  if (u8EntryId <= 3 && f2) {
    StoreEntry(clut->au8Clut2, u8EntryId, rgba);
  } else if (u8EntryId <= 15 && f4) {
    StoreEntry(clut->au8Clut4, u8EntryId, rgba);
  } else if (f8) {
    StoreEntry(clut->au8Clut8, u8EntryId, rgba);
  }
  if (f2 && f4 && f8) {
    SUBDEC_LOG(SUBDEC_LOG_WARN, kStep, "Non-standard stream, all clut flag have been set!");
    if (u8EntryId <= 15) StoreEntry(clut->au8Clut4, u8EntryId, rgba);
    StoreEntry(clut->au8Clut8, u8EntryId, rgba);
  }
}

void SubtParseParseClutSegment(SubtParseCtx *ctx, const SubtSegment &seg) {
  constexpr const char *kStep = "SubtParseParseClutSegment";
  const uint8_t id = static_cast<uint8_t>(SegByte(seg, 0));
  SubtClut *clut = SubtParseFindClutId(ctx, id);
  if (clut == nullptr) {
    SUBDEC_LOG(SUBDEC_LOG_ERROR, kStep, "failed to SUBT_Parse_FindClutId...");
    return;
  }
  clut->u8ClutId = id;
  const uint8_t version = static_cast<uint8_t>(SegByte(seg, 1) >> 4);
  if (clut->u8Version == version) return;  // decoded earlier in this call
  clut->u8Version = version;
  SubtLoadDefaultClut(clut, kStep);
  if (seg.u16Len < 6) return;

  ByteReader rd = MakeReader(seg.pu8Data, seg.u16Len);
  ReaderSkip(&rd, 2);
  core::ClutEntry e;
  while (core::ReadClutEntry(&rd, &e)) {
    SubtParseClutRgb(clut, e.u8Id, e.u8Flags, e.au8Ycct[0], e.au8Ycct[1], e.au8Ycct[2],
                     e.au8Ycct[3]);
  }
}

}  // namespace dvb
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
