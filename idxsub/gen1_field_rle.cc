// SvrFillColor and SvrFillColorGetByte: the two fields decoded with the shared
// run-length core, and the lines this decoder logs when the data is damaged.
#include "host/log.h"
#include "idxsub/field_decode.h"
#include "idxsub/gen1_steps.h"

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kGetByteStep = "SvrFillColorGetByte";
constexpr const char *kFillStep = "SvrFillColor";

// 0 0 x y with x != 0 has no meaning: the short forms cover those values.
void LogBadCode() { SUBDEC_DBG(kGetByteStep, "4 bits dec picdata failed!", -1); }

}  // namespace

int32_t SvrFillColorGetByte(ByteReader *pstUnit, uint32_t u32FieldStart, uint32_t *pu32Nibble) {
  const int32_t value = IdxReadCode(IdxUnitSpan(*pstUnit), u32FieldStart, pu32Nibble);
  if (value < 0) LogBadCode();
  return value;
}

int32_t SvrFillColor(const IdxCtrlInfo &ctrl, ByteReader *pstUnit, uint8_t *pu8Pic,
                     uint8_t au8Occurs[IDX_COLOR_NUM], WorkMeter *pstMeter) {
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) au8Occurs[code] = 0;
  if (pstUnit->data == nullptr || pu8Pic == nullptr) {
    SUBDEC_DBG(kFillStep, "null ptr!", -1);
    return -1;
  }
  if (ctrl.s16Width < 1 || ctrl.s16Height < 1) return -1;
  const uint32_t width = static_cast<uint32_t>(ctrl.s16Width);
  const uint32_t height = static_cast<uint32_t>(ctrl.s16Height);

  int32_t background = -1;
  uint32_t occurs = 0;
  for (uint32_t field = 0; field < 2; ++field) {
    const uint32_t start = field == 0 ? ctrl.u32TopOffset : ctrl.u32BottomOffset;
    const IdxFieldJob job = {
        start,  field,        width,    field == 0 ? (height + 1) / 2 : height / 2,
        pu8Pic, ctrl.u32Size, kFillStep};
    const IdxFieldResult res = IdxDecodeField(IdxUnitSpan(*pstUnit), job);
    // The loop reads no further than the unit's end from the field's start;
    // the pixels are those of the lines it finished and the one it stopped in.
    MeterBytes(pstMeter, start < pstUnit->len ? pstUnit->len - start : 0);
    MeterPixels(pstMeter, uint64_t{res.u32Lines} * width + res.u32Column);
    occurs |= res.u32Occurs;
    if (background < 0) background = res.s32Background;
    if (res.eStop == IdxFieldStop::kDone) continue;
    for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
      au8Occurs[code] = static_cast<uint8_t>((occurs >> code) & 1u);
    }
    // Damage stops both fields.
    if (res.eStop == IdxFieldStop::kBadCode) {
      LogBadCode();
      SUBDEC_DBG(kFillStep, "", background);
    } else {
      SUBDEC_DBG(kFillStep, "pixdata's lenth is outrange!", background);
    }
    return background;
  }
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) {
    au8Occurs[code] = static_cast<uint8_t>((occurs >> code) & 1u);
  }
  return background;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
