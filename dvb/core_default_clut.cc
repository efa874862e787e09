// The default CLUTs of EN 300 743 as constant data. Their fourth byte is the
// transparency T (0 opaque), as hosts of the exported tables expect.
#include "dvb/decoder.h"
#include "host/checked.h"

namespace subdec {
namespace dvb {

namespace {

// Builds the 2-, 4- and 8-bit default tables at compile time and copies them into decoder CLUTs.
// The two exported getters are the one route to the tables, and the loader goes through them too,
// so a copy and an outside caller get the same bytes. Each entry takes four bytes, with the colour
// components first and T last.
struct Table2 {
  uint8_t b[4 * 4];
};
struct Table4 {
  uint8_t b[16 * 4];
};
struct Table8 {
  uint8_t b[256 * 4];
};

constexpr Table2 kClut2 = {{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x80, 0x80, 0x80, 0x00}};

// Bits 0 to 2 of the entry number switch the three components, and bit 3 picks the half-intensity
// set. Entry 9 gives 0x80, 0, 0, while entry 8 is black but opaque, unlike entry 0.
constexpr Table4 MakeClut4() {
  Table4 t = {};
  t.b[3] = 0xFF;  // entry 0: transparent black
  for (uint32_t e = 1; e < 16; ++e) {
    const uint8_t on = e < 8 ? 0xFF : 0x80;
    t.b[e * 4 + 0] = (e & 1u) ? on : 0;
    t.b[e * 4 + 1] = (e & 2u) ? on : 0;
    t.b[e * 4 + 2] = (e & 4u) ? on : 0;
    t.b[e * 4 + 3] = 0;
  }
  return t;
}

// One colour component of entry e from its low-weight bit lo and its
// high-weight bit hi.
constexpr uint8_t Component8(uint32_t e, uint32_t lo, uint32_t hi) {
  const bool b7 = (e & 0x80u) != 0;
  const bool b3 = (e & 0x08u) != 0;
  if (!b7 && !b3) {
    // Entries 0 to 7 have no high-weight bits, so the low bit alone must drive the component to
    // full; the weighted sum would stop at 0x55.
    if ((e & 0x70u) == 0) return lo ? 0xFF : 0x00;
    return static_cast<uint8_t>(0x55 * lo + 0xAA * hi);
  }
  if (!b7) return static_cast<uint8_t>(0x55 * lo + 0xAA * hi);
  // With both bits set the sum is 0x80 + 0x2A + 0x55 = 0xFF, so it just fits a byte.
  if (!b3) return static_cast<uint8_t>(0x80 + 0x2A * lo + 0x55 * hi);
  return static_cast<uint8_t>(0x2A * lo + 0x55 * hi);
}

constexpr Table8 MakeClut8() {
  Table8 t = {};
  for (uint32_t e = 0; e < 256; ++e) {
    t.b[e * 4 + 0] = Component8(e, e & 1u, (e >> 4) & 1u);
    t.b[e * 4 + 1] = Component8(e, (e >> 1) & 1u, (e >> 5) & 1u);
    t.b[e * 4 + 2] = Component8(e, (e >> 2) & 1u, (e >> 6) & 1u);
    uint8_t fourth = 0x00;
    // Bits 7 and 3 select the transparency: entry 5 gets 0xBF, 0x0D gets 0x80, and 0x10 or
    // anything from 0x80 up stays opaque.
    if ((e & 0x88u) == 0) {
      if (e == 0) {
        fourth = 0xFF;
      } else if (e < 8) {
        fourth = 0xBF;
      }
    } else if ((e & 0x88u) == 0x08u) {
      fourth = 0x80;
    }
    t.b[e * 4 + 3] = fourth;
  }
  return t;
}

constexpr Table4 kClut4 = MakeClut4();
constexpr Table8 kClut8 = MakeClut8();

}  // namespace

// Leaves u8Version alone; step is only the name handed to the checked copies.
void SubtLoadDefaultClut(SubtClut *clut, const char *step) {
  SUBDEC_MEMCPY_S(step, clut->au8Clut2, sizeof(clut->au8Clut2), GetXBitDefaultClut(2),
                  GetXBitDefaultClutSize(2));
  SUBDEC_MEMCPY_S(step, clut->au8Clut4, sizeof(clut->au8Clut4), GetXBitDefaultClut(4),
                  GetXBitDefaultClutSize(4));
  SUBDEC_MEMCPY_S(step, clut->au8Clut8, sizeof(clut->au8Clut8), GetXBitDefaultClut(8),
                  GetXBitDefaultClutSize(8));
}

// Run by the page step, and logged under it.
void SubtResetClut(SubtParseCtx *ctx) {
  constexpr const char *kStep = "SubtToParsePageSegment";
  // SubtCommixClut builds its merged palette in slot 0's 8-bit table, so this reload also puts the
  // defaults back there.
  SubtLoadDefaultClut(&ctx->astClut[0], kStep);
  // The bound is inclusive because slot 0 is extra: astClut needs SUBT_CLUT_NUM_MAX + 1 elements.
  for (uint32_t i = 1; i <= SUBT_CLUT_NUM_MAX; ++i) {
    SUBDEC_MEMSET_S(kStep, &ctx->astClut[i], sizeof(SubtClut), 0, sizeof(SubtClut));
    // Must follow the memset, which clears the version too.
    ctx->astClut[i].u8Version = SUBT_CLUT_FREE_VERSION;
  }
}

}  // namespace dvb
}  // namespace subdec

// The result points at constant static data that callers must neither write nor free; depths other
// than 2, 4 and 8 give null.
SUBDEC_API const uint8_t *GetXBitDefaultClut(uint32_t u32Depth) {
  using namespace subdec::dvb;
  switch (u32Depth) {
    case 2:
      return kClut2.b;
    case 4:
      return kClut4.b;
    case 8:
      return kClut8.b;
    default:
      return nullptr;
  }
}

// Counts bytes, not entries: 16, 64 or 1024, and 0 for the depths where the table pointer is null.
SUBDEC_API uint32_t GetXBitDefaultClutSize(uint32_t u32Depth) {
  using namespace subdec::dvb;
  switch (u32Depth) {
    case 2:
      return sizeof(kClut2.b);
    case 4:
      return sizeof(kClut4.b);
    case 8:
      return sizeof(kClut8.b);
    default:
      return 0;
  }
}

// SPDX-License-Identifier: BSD-2-Clause
