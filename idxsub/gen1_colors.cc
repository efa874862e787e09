// The background colour, the final alphas and the four output colours.
#include "idxsub/gen1_steps.h"

// Colour in the upper 24 bits, alpha in the low byte.
SUBDEC_API const uint32_t g_defaultColor[4] = {0xFF000000u, 0x9BBB5900u, 0x00000000u, 0xFFFFFF00u};

namespace subdec {
namespace idxsub {

namespace {

constexpr uint32_t kAlphaMask = 0xffu;

// Colours that differ only in their alpha byte would make every code look alike.
bool AllAlike(const uint32_t colors[IDX_COLOR_NUM]) {
  for (uint32_t i = 0; i + 1 < IDX_COLOR_NUM; ++i) {
    if ((colors[i] ^ colors[i + 1]) > kAlphaMask) return false;
  }
  return true;
}

// Most significant byte first, whatever the machine's byte order.
void StoreBigEndian(uint32_t word, uint32_t *pu32Entry) {
  uint8_t *out = reinterpret_cast<uint8_t *>(pu32Entry);
  out[0] = static_cast<uint8_t>(word >> 24);
  out[1] = static_cast<uint8_t>(word >> 16);
  out[2] = static_cast<uint8_t>(word >> 8);
  out[3] = static_cast<uint8_t>(word);
}

}  // namespace

void IdxAssemblePalette(IdxCtrlInfo *pstCtrl, int32_t s32Background,
                        const uint8_t au8Occurs[IDX_COLOR_NUM], const uint32_t *pu32Color,
                        IdxSubInfo *pstSubInfo) {
  const uint32_t back = s32Background >= 0 && s32Background < static_cast<int32_t>(IDX_COLOR_NUM)
                            ? static_cast<uint32_t>(s32Background)
                            : 0;
  uint8_t *alpha = pstCtrl->au8Alpha;
  alpha[back] = 0;  // the background never covers the video

  bool anyVisible = false;
  bool allOccur = true;
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
    if (au8Occurs[code] != 0 && alpha[code] != 0) anyVisible = true;
    if (au8Occurs[code] == 0) allOccur = false;
  }

  uint32_t words[IDX_COLOR_NUM];
  if (anyVisible) {
    if (allOccur) {
      for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
        if (code != back) alpha[code] = 0xff;
      }
    }
    uint32_t source[IDX_COLOR_NUM];
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
      source[code] = pu32Color[pstCtrl->au8PalIndex[code] & 0x0fu];  // 16-entry table
    }
    const uint32_t *chosen = AllAlike(source) ? g_defaultColor : source;
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) words[code] = chosen[code] | alpha[code];
  } else {
    // Nothing visible would be drawn: show the built-in colours, opaque.
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
      words[code] = code == back ? 0 : (g_defaultColor[code] & ~kAlphaMask) | kAlphaMask;
    }
  }
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
    StoreBigEndian(words[code], &pstSubInfo->au32Palette[code]);
  }
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
