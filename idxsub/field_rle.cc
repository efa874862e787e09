// Run-length decoding of the two interlaced fields into the picture.
#include "host/checked.h"
#include "host/log.h"
#include "idxsub/decoder.h"

namespace subdec {
namespace idxsub {

namespace {

constexpr const char *kGetByteStep = "SvrFillColorGetByte";
constexpr const char *kFillStep = "SvrFillColor";

// After k nibbles (k = 1..3) a value below kNeedMore[k - 1] takes one more.
constexpr uint32_t kNeedMore[3] = {0x04, 0x10, 0x40};
constexpr uint32_t kMaxNibbles = 4;

// Next nibble of the field, high nibble of each byte first. False, with
// nothing consumed, when its byte lies past the packet end.
bool ReadNibble(const IdxBytes &bytes, uint32_t u32FieldStart, uint32_t *pu32Nibble,
                uint32_t *pu32Value) {
  const uint64_t byte = uint64_t{u32FieldStart} + *pu32Nibble / 2;
  if (byte >= bytes.u32Len) return false;
  const uint32_t packed = bytes.pu8Data[byte];
  *pu32Value = (*pu32Nibble & 1u) != 0 ? packed & 0x0fu : packed >> 4;
  *pu32Nibble += 1;
  return true;
}

// 0 0 x y with x != 0 has no meaning: the short forms cover those values.
int32_t BadCode() {
  SUBDEC_DBG(kGetByteStep, "4 bits dec picdata failed!", -1);
  return -1;
}

// Nibble by nibble, for a code near the packet end.
int32_t ReadCodeSlow(const IdxBytes &bytes, uint32_t u32FieldStart, uint32_t *pu32Nibble) {
  uint32_t value = 0;
  uint32_t count = 0;
  uint32_t nibble = 0;
  // A code cut by the packet end keeps the value of the nibbles it has.
  while (count < kMaxNibbles && ReadNibble(bytes, u32FieldStart, pu32Nibble, &nibble)) {
    value = (value << 4) | nibble;
    ++count;
    if (count < kMaxNibbles && value >= kNeedMore[count - 1]) break;
  }
  if (count == kMaxNibbles && value >= 0x10 && value < 0x100) return BadCode();
  return static_cast<int32_t>(value);
}

// The code at *pu32Nibble when all four nibbles it could take lie inside
// the packet: one window of the four, and the code length from how small the
// window is (the leading zero nibbles). Otherwise nibble by nibble.
inline int32_t ReadCode(const IdxBytes &bytes, uint32_t u32FieldStart, uint32_t *pu32Nibble) {
  const uint32_t at = *pu32Nibble;
  const uint64_t first = uint64_t{u32FieldStart} + at / 2;
  if (first + (at & 1u) + 1 >= bytes.u32Len) return ReadCodeSlow(bytes, u32FieldStart, pu32Nibble);
  const uint8_t *p = bytes.pu8Data + first;
  uint32_t window = (uint32_t{p[0]} << 8) | p[1];
  if ((at & 1u) != 0) window = ((window << 4) | (p[2] >> 4)) & 0xffffu;
  // After k nibbles a value at or above kNeedMore[k - 1] is complete.
  if (window >= 0x4000u) {
    *pu32Nibble = at + 1;
    return static_cast<int32_t>(window >> 12);
  }
  if (window >= 0x1000u) {
    *pu32Nibble = at + 2;
    return static_cast<int32_t>(window >> 8);
  }
  if (window >= 0x0400u) {
    *pu32Nibble = at + 3;
    return static_cast<int32_t>(window >> 4);
  }
  *pu32Nibble = at + 4;
  if (window >= 0x10 && window < 0x100) return BadCode();
  return static_cast<int32_t>(window);
}

}  // namespace

int32_t SvrFillColorGetByte(const IdxBytes &bytes, uint32_t u32FieldStart, uint32_t *pu32Nibble) {
  return ReadCode(bytes, u32FieldStart, pu32Nibble);
}

int32_t SvrFillColor(const IdxCtrlInfo &ctrl, const IdxBytes &bytes, uint8_t *pu8Pic,
                     uint8_t au8Occurs[IDX_COLOR_NUM]) {
  for (uint32_t code = 0; code < IDX_COLOR_NUM; ++code) au8Occurs[code] = 0;
  int32_t background = -1;
  if (bytes.pu8Data == nullptr || pu8Pic == nullptr) {
    SUBDEC_DBG(kFillStep, "null ptr!", -1);
    return -1;
  }
  if (ctrl.s16Width < 1 || ctrl.s16Height < 1) return -1;
  const uint32_t width = static_cast<uint32_t>(ctrl.s16Width);
  const uint32_t height = static_cast<uint32_t>(ctrl.s16Height);
  const uint64_t size = ctrl.u32Size;

  for (uint32_t field = 0; field < 2; ++field) {
    const uint32_t start = field == 0 ? ctrl.u32TopOffset : ctrl.u32BottomOffset;
    const uint32_t lines = field == 0 ? (height + 1) / 2 : height / 2;
    uint32_t nibble = 0;
    uint32_t column = 0;
    uint32_t line = 0;
    uint64_t row = uint64_t{field} * width;  // offset of the current line
    while (line < lines) {
      const int32_t value = ReadCode(bytes, start, &nibble);
      if (value < 0) {
        SUBDEC_DBG(kFillStep, "", background);
        return background;
      }
      const uint32_t code = static_cast<uint32_t>(value) & 3u;
      au8Occurs[code] = 1;
      if (value < 4 && background < 0) background = static_cast<int32_t>(code);

      // Values below 4 fill to the end of the line; no run wraps into the next.
      uint32_t run = value >= 4 ? static_cast<uint32_t>(value) / 4 : width;
      if (run > width - column) run = width - column;
      const uint64_t offset = row + column;
      if (offset + run > size) {
        SUBDEC_DBG(kFillStep, "pixdata's lenth is outrange!", background);
        return background;
      }
      SUBDEC_MEMSET_S(kFillStep, pu8Pic + offset, static_cast<size_t>(size - offset),
                      static_cast<int>(code), run);

      column += run;
      if (column == width) {
        ++line;
        row += 2ull * width;
        column = 0;
        nibble += nibble & 1u;  // each line's data starts on a byte boundary
      }
    }
  }
  return background;
}

}  // namespace idxsub
}  // namespace subdec
