// The one fast loop of the DVD run-length data. Codes are read through a
// 16-bit window whose top byte gives the code length from a table; short runs
// are written with one 8-byte store that stays inside the line (later runs of
// the line overwrite what it spills), longer ones with a bounded fill.
#include "idxsub/field_decode.h"

#include <string.h>

#include "host/checked.h"

namespace subdec {
namespace idxsub {

namespace {

// Shift that leaves the code in a 16-bit window, by the window's top byte:
// a first nibble 4-15 is a 1-nibble code, 1-3 a 2-nibble one, a zero nibble
// then 4-15 a 3-nibble one, and two zero nibbles a 4-nibble one.
struct ShiftTable {
  uint8_t au8Shift[256];
  constexpr ShiftTable() : au8Shift() {
    for (uint32_t top = 0; top < 256; ++top) {
      au8Shift[top] = top >= 0x40 ? 12 : top >= 0x10 ? 8 : top >= 0x04 ? 4 : 0;
    }
  }
};
constexpr ShiftTable kShift;

// After k nibbles (k = 1..3) a value below kNeedMore[k - 1] takes one more.
constexpr uint32_t kNeedMore[3] = {0x04, 0x10, 0x40};
constexpr uint32_t kMaxNibbles = 4;
constexpr uint32_t kBadCode = 0xffffffffu;

// Nibble by nibble, for a code within three bytes of the packet end. A code
// cut by the end keeps the value of the nibbles it has.
uint32_t ReadCodeNearEnd(const IdxBytes &bytes, uint32_t u32Start, uint32_t *pu32Nibble) {
  uint32_t value = 0;
  uint32_t count = 0;
  while (count < kMaxNibbles) {
    const uint64_t byte = uint64_t{u32Start} + *pu32Nibble / 2;
    if (byte >= bytes.u32Len) break;
    const uint32_t packed = bytes.pu8Data[byte];
    value = (value << 4) | ((*pu32Nibble & 1u) != 0 ? packed & 0x0fu : packed >> 4);
    *pu32Nibble += 1;
    ++count;
    if (count < kMaxNibbles && value >= kNeedMore[count - 1]) break;
  }
  if (count == kMaxNibbles && value >= 0x10 && value < 0x100) return kBadCode;
  return value;
}

// The code at *pu32Nibble; kBadCode for a malformed one.
inline uint32_t ReadCodeFast(const IdxBytes &bytes, uint32_t u32Start, uint32_t *pu32Nibble) {
  const uint32_t at = *pu32Nibble;
  const uint64_t first = uint64_t{u32Start} + at / 2;
  if (first + 2 >= bytes.u32Len) return ReadCodeNearEnd(bytes, u32Start, pu32Nibble);
  const uint8_t *p = bytes.pu8Data + first;
  const uint32_t three = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  const uint32_t window = (three >> (8 - 4 * (at & 1u))) & 0xffffu;
  const uint32_t shift = kShift.au8Shift[window >> 8];
  *pu32Nibble = at + 4 - shift / 4;
  // Only a 4-nibble code (shift 0) can fall in 0x10-0xff.
  if (window - 0x10u < 0xf0u) return kBadCode;
  return window >> shift;
}

inline void Store8(uint8_t *dest, uint64_t pattern) { memcpy(dest, &pattern, sizeof pattern); }

constexpr uint64_t kRepeat = 0x0101010101010101ull;
constexpr uint32_t kShortRun = 8;

}  // namespace

int32_t IdxReadCode(const IdxBytes &bytes, uint32_t u32Start, uint32_t *pu32Nibble) {
  const uint32_t value = ReadCodeFast(bytes, u32Start, pu32Nibble);
  return value == kBadCode ? -1 : static_cast<int32_t>(value);
}

bool IdxFillRun(uint8_t *dest, size_t capacity, uint32_t code, size_t count, const char *step) {
  if (dest == nullptr || count > capacity) return ReportFailed(step, __LINE__, "memset_s");
  memset(dest, static_cast<int>(code), count);
  return true;
}

IdxFieldResult IdxDecodeField(const IdxBytes &bytes, const IdxFieldJob &job) {
  IdxFieldResult res = {IdxFieldStop::kDone, 0, 0, 0, -1};
  const uint32_t width = job.u32Width;
  const size_t size = job.uSize;
  uint8_t *const pic = job.pu8Pic;
  uint32_t nibble = 0;
  uint32_t column = 0;
  uint32_t line = 0;
  uint32_t occurs = 0;
  size_t row = size_t{job.u32Field} * width;
  // The last byte a short-run store may touch: the line's end, or the
  // picture's when the caller's size cuts the line.
  size_t lineLimit = row + width < size ? row + width : size;
  while (line < job.u32Lines) {
    const uint32_t value = ReadCodeFast(bytes, job.u32Start, &nibble);
    if (value == kBadCode) {
      res.eStop = IdxFieldStop::kBadCode;
      break;
    }
    const uint32_t code = value & 3u;
    occurs |= 1u << code;
    uint32_t run = value >> 2;
    if (run == 0) {
      // Fill to the end of the line; the first such code names the background.
      if (res.s32Background < 0) res.s32Background = static_cast<int32_t>(code);
      run = width;
    }
    // No run passes the end of its line and none wraps into the next.
    if (run > width - column) run = width - column;
    const size_t offset = row + column;
    if (offset + run > size) {
      res.eStop = IdxFieldStop::kOutRange;
      break;
    }
    if (run <= kShortRun && offset + kShortRun <= lineLimit) {
      Store8(pic + offset, kRepeat * code);
    } else {
      IdxFillRun(pic + offset, size - offset, code, run, job.pszStep);
    }
    column += run;
    if (column == width) {
      ++line;
      row += 2 * size_t{width};
      lineLimit = row + width < size ? row + width : size;
      column = 0;
      nibble += nibble & 1u;  // each line's data starts on a byte boundary
    }
  }
  if (res.eStop != IdxFieldStop::kDone) {
    // A short-run store may have spilled past the last run drawn: those
    // pixels were never reached, so they get their old value, 0, back.
    const size_t offset = row + column;
    const size_t end = offset + kShortRun < lineLimit ? offset + kShortRun : lineLimit;
    if (offset < end) memset(pic + offset, 0, end - offset);
  }
  res.u32Lines = line;
  res.u32Column = column;
  res.u32Occurs = occurs;
  return res;
}

}  // namespace idxsub
}  // namespace subdec
