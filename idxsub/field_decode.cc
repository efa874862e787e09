// The one fast loop of the DVD run-length data. Away from a line's end one table step on 12 bits
// takes a code of up to 3 nibbles and a short one after it, with stores that stay inside the line
// (later runs of the line overwrite what they spill); else a code is read through a 16-bit window
// whose top byte gives its length, and written with two 8-byte stores or a bounded fill.
#include "idxsub/field_decode.h"

#include <string.h>

#include "host/checked.h"

namespace subdec {
namespace idxsub {

namespace {

// Bits a code takes (16 less the shift that leaves it in a 16-bit window), by
// the window's top byte: a first nibble 4-15 is a 1-nibble code, 1-3 a 2-nibble
// one, a zero nibble then 4-15 a 3-nibble one, and two zero nibbles a 4-nibble.
struct UsedTable {
  uint8_t au8Used[256];
  constexpr UsedTable() : au8Used() {
    for (uint32_t top = 0; top < 256; ++top)
      au8Used[top] = top >= 0x40 ? 4 : top >= 0x10 ? 8 : top >= 0x04 ? 12 : 16;
  }
};
constexpr UsedTable kUsed;

// After k nibbles (k = 1..3) a value below kNeedMore[k - 1] takes one more.
constexpr uint32_t kNeedMore[3] = {0x04, 0x10, 0x40};
constexpr uint32_t kMaxNibbles = 4;
constexpr uint32_t kBadCode = 0xffffffffu;

// Nibble by nibble, for a code within three bytes of the packet end. A code
// cut by the end keeps the value of the nibbles it has (*cut says so, if given).
uint32_t ReadCodeNearEnd(const IdxSpan &bytes, uint32_t u32Start, uint32_t *pu32Nibble, bool *cut) {
  uint32_t value = 0, count = 0;
  while (count < kMaxNibbles) {
    const uint64_t byte = uint64_t{u32Start} + *pu32Nibble / 2;
    if (byte >= bytes.u32Len) break;
    const uint32_t packed = bytes.pu8Data[byte];
    value = (value << 4) | ((*pu32Nibble & 1u) != 0 ? packed & 0x0fu : packed >> 4);
    *pu32Nibble += 1;
    ++count;
    if (count < kMaxNibbles && value >= kNeedMore[count - 1]) break;
  }
  if (cut != nullptr) *cut = count < kMaxNibbles && (count == 0 || value < kNeedMore[count - 1]);
  if (count == kMaxNibbles && value >= 0x10 && value < 0x100) return kBadCode;
  return value;
}

// The code at *pu32Nibble; kBadCode for a malformed one.
inline uint32_t ReadCodeFast(const IdxSpan &bytes, uint32_t u32Start, uint32_t *pu32Nibble) {
  const uint32_t at = *pu32Nibble;
  const uint64_t first = uint64_t{u32Start} + at / 2;
  if (first + 2 >= bytes.u32Len) return ReadCodeNearEnd(bytes, u32Start, pu32Nibble, nullptr);
  const uint8_t *p = bytes.pu8Data + first;
  const uint32_t three = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  const uint32_t window = (three >> (8 - 4 * (at & 1u))) & 0xffffu;
  const uint32_t shift = 16u - kUsed.au8Used[window >> 8];
  *pu32Nibble = at + 4 - shift / 4;
  // Only a 4-nibble code (shift 0) can fall in 0x10-0xff.
  if (window - 0x10u < 0xf0u) return kBadCode;
  return window >> shift;
}

inline void Store8(uint8_t *dest, uint64_t pattern) { memcpy(dest, &pattern, sizeof pattern); }
inline uint64_t LoadBe64(const uint8_t *p);  // eight bytes, the first most significant

constexpr uint64_t kRepeat = 0x0101010101010101ull;
// Runs up to this long are written as two 8-byte stores.
constexpr uint32_t kShortRun = 16;

// The field's bits, most significant first, in a 64-bit reservoir refilled eight bytes at a
// time while eight bytes remain in the packet; the last go nibble by nibble, as the end needs.
class FieldBits {
 public:
  FieldBits(const IdxSpan &bytes, uint32_t start) : bytes_(bytes), start_(start), pos_(start) {}

  // The next code, kBadCode for a malformed one.
  inline uint32_t Code() {
    if (avail_ < 16 && !Refill()) return NearEnd();
    const uint32_t window = static_cast<uint32_t>(bits_ >> 48);
    const uint32_t used = kUsed.au8Used[window >> 8];  // the next code waits on this load only
    const uint32_t shift = 16 - used;
    bits_ <<= used;
    avail_ -= used;
    if (window - 0x10u < 0xf0u) return kBadCode;  // only a 4-nibble code falls here
    return window >> shift;
  }

  // Each line's data starts on a byte boundary of the field.
  inline void AlignToByte() {
    const uint32_t drop = avail_ & 7u;  // whole bytes were loaded: the rest is the odd nibble
    bits_ <<= drop;
    avail_ -= drop;
  }

  inline uint32_t Peek();  // the next table step's entry (0: none), defined with its table
  inline void Take(uint32_t entry);
  bool cut = false;  // the last code was cut off by the span's end: every later one is too
 private:
  inline bool Refill() {
    if (uint64_t{pos_} + 8 > bytes_.u32Len) return false;
    const uint8_t *p = bytes_.pu8Data + pos_;
    const uint64_t next = LoadBe64(p);
    bits_ |= next >> avail_;
    const uint32_t take = (63 - avail_) >> 3;
    pos_ += take;
    avail_ += take * 8;
    return true;
  }

  // Nibble by nibble from where the reservoir stands; the reservoir keeps the rest of its byte.
  uint32_t NearEnd() {
    uint32_t nibble = ((pos_ - start_) * 8 - avail_) / 4;
    const uint32_t value = ReadCodeNearEnd(bytes_, start_, &nibble, &cut);
    pos_ = start_ + nibble / 2;
    bits_ = 0;
    avail_ = 0;
    if ((nibble & 1u) != 0 && pos_ < bytes_.u32Len) {
      bits_ = uint64_t{bytes_.pu8Data[pos_] & 0x0fu} << 60;
      avail_ = 4;
      ++pos_;
    }
    return value;
  }

  const IdxSpan &bytes_;
  const uint32_t start_;
  uint32_t pos_;        // next byte to load into the reservoir
  uint64_t bits_ = 0;   // unread bits, left-aligned
  uint32_t avail_ = 0;  // how many
};

}  // namespace

int32_t IdxReadCode(const IdxSpan &bytes, uint32_t u32Start, uint32_t *pu32Nibble) {
  const uint32_t value = ReadCodeFast(bytes, u32Start, pu32Nibble);
  return value == kBadCode ? -1 : static_cast<int32_t>(value);
}

bool IdxFillRun(uint8_t *dest, size_t capacity, uint32_t code, size_t count, const char *step) {
  if (dest == nullptr || count > capacity) return ReportFailed(step, __LINE__, "memset_s");
  memset(dest, static_cast<int>(code), count);
  return true;
}

namespace {

// Pixels a table step may write from its column, all of them inside the line: 16 with the first
// run's colour up to where the second begins and the second's after it, then 32 of the second's
// (a lone code's colour counts as both). Near the end of the line a step whose first run is short
// writes the first 32 only. (Three stores measured faster than two or four: runs of 33-48 are
// common enough, 49-63 are not.)
constexpr uint32_t kStepReach = 48;
constexpr uint32_t kShortReach = 32;

// The table step, by the reservoir's top 12 bits: the next code when it has 1-3 nibbles and a
// run of at most kStepReach, and the one after it too when both are short (1-15) and lie inside
// the 12 bits.
// Entry bits, each field where taking it costs least: 0-5 bits taken (0: a 4-nibble code, read
// the plain way), 6-13 the first store's row in kRows (6-9 where the second run begins, 0 for a
// lone code; 10-11 the second colour, 12-13 the first), 14 set when the first run is short too
// (a step near the line's end may take it), 16-19 the colours met, 24-29 the pixels of both runs.
constexpr uint32_t kShortFirst = 1u << 14;
struct StepTable {
  uint32_t au32Entry[4096];
  // The code at nibbles n[0]... (count of them known) of at most `most` nibbles, its nibble
  // count in *len; 0 for none.
  static constexpr uint32_t Code(const uint32_t *n, uint32_t known, uint32_t most, uint32_t *len) {
    uint32_t value = 0;
    for (uint32_t k = 0; k < known && k < most; ++k) {
      value = (value << 4) | n[k];
      *len = k + 1;
      if (value >= kNeedMore[k]) return value;
    }
    return 0;
  }
  constexpr StepTable() : au32Entry() {
    for (uint32_t top = 0; top < 4096; ++top) {
      const uint32_t n[3] = {top >> 8, (top >> 4) & 15u, top & 15u};
      uint32_t len1 = 0, len2 = 0;
      const uint32_t first = Code(n, 3, 3, &len1);
      if (first == 0 || first >> 2 > kStepReach) continue;
      const uint32_t second = len1 < 3 ? Code(n + len1, 3 - len1, 2, &len2) : 0;
      if (second == 0) len2 = 0;
      const uint32_t run1 = first >> 2, run2 = second >> 2;
      const uint32_t c1 = first & 3u, c2 = second != 0 ? second & 3u : c1;
      au32Entry[top] = 4 * (len1 + len2) | (second != 0 ? run1 : 0) << 6 | c2 << 10 | c1 << 12 |
                       (len1 < 3 ? kShortFirst : 0u) | ((1u << c1) | (1u << c2)) << 16 |
                       (run1 + run2) << 24;
    }
  }
};
constexpr StepTable kSteps;

inline uint64_t LoadBe64(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The 16 pixels of a table step's first store, by first colour, second colour and where the
// second begins; then 16 pixels of each colour alone.
struct Rows {
  alignas(64) uint8_t au8First[4][4][16][16];
  uint8_t au8Alone[4][16];
  constexpr Rows() : au8First(), au8Alone() {
    for (uint32_t c1 = 0; c1 < 4; ++c1)
      for (uint32_t c2 = 0; c2 < 4; ++c2)
        for (uint32_t begin = 0; begin < 16; ++begin)
          for (uint32_t i = 0; i < 16; ++i)
            au8First[c1][c2][begin][i] = static_cast<uint8_t>(i < begin ? c1 : c2);
    for (uint32_t c = 0; c < 4; ++c)
      for (uint32_t i = 0; i < 16; ++i) au8Alone[c][i] = static_cast<uint8_t>(c);
  }
};
constexpr Rows kRows;

}  // namespace

inline uint32_t FieldBits::Peek() {
  if (avail_ < 16 && !Refill()) return 0;
  return kSteps.au32Entry[bits_ >> 52];
}

inline void FieldBits::Take(uint32_t entry) {
  const uint32_t used = entry & 63u;  // the shift's own mask on most machines
  bits_ <<= used;
  avail_ -= used;
}

// Writes a table step's runs at `at` with stores of 16 bytes up to reach; returns the pixels the
// step draws.
template <uint32_t reach>
inline uint32_t WriteStep(uint8_t *at, uint32_t entry) {
  // Straight from the table to the picture: a copy into locals first saves x86 a load or two
  // but sends 32-bit ARM through the stack.
  memcpy(at, &kRows.au8First[0][0][0][0] + ((entry >> 2) & 0xff0u), 16);
  const uint8_t *rest = kRows.au8Alone[(entry >> 10) & 3u];
  for (uint32_t i = 16; i < reach; i += 16) memcpy(at + i, rest, 16);
  return entry >> 24;
}

// The column below which a step of the given reach stays inside the line at row.
inline uint32_t StepStop(size_t row, size_t lineLimit, uint32_t reach) {
  const size_t room = lineLimit > row ? lineLimit - row : 0;
  return room > reach ? static_cast<uint32_t>(room - reach) : 0;
}

IdxFieldResult IdxDecodeField(const IdxSpan &bytes, const IdxFieldJob &job) {
  IdxFieldResult res = {IdxFieldStop::kDone, 0, 0, 0, -1, false};
  const uint32_t width = job.u32Width;
  const size_t size = job.uSize;
  uint8_t *const pic = job.pu8Pic;
  FieldBits bits(bytes, job.u32Start);
  uint32_t column = 0;
  uint32_t line = 0;
  uint32_t occurs = 0;
  size_t row = size_t{job.u32Field} * width;
  // The last byte a short-run store may touch: the line's end, or the
  // picture's when the caller's size cuts the line.
  size_t lineLimit = row + width < size ? row + width : size;
  uint32_t stepStop = StepStop(row, lineLimit, kStepReach);
  uint32_t shortStop = StepStop(row, lineLimit, kShortReach);
  uint32_t stepColours = 0;
  while (line < job.u32Lines) {
    while (column < stepStop) {
      const uint32_t entry = bits.Peek();
      if (entry == 0) break;
      bits.Take(entry);
      column += WriteStep<kStepReach>(pic + row + column, entry);
      stepColours |= entry;
    }
    while (column < shortStop) {
      const uint32_t entry = bits.Peek();
      if ((entry & kShortFirst) == 0) break;
      bits.Take(entry);
      column += WriteStep<kShortReach>(pic + row + column, entry);
      stepColours |= entry;
    }
    const uint32_t value = bits.Code();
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
      Store8(pic + offset + 8, kRepeat * code);
    } else {
      IdxFillRun(pic + offset, size - offset, code, run, job.pszStep);
    }
    column += run;
    if (column == width) {
      ++line;
      row += 2 * size_t{width};
      lineLimit = row + width < size ? row + width : size;
      stepStop = StepStop(row, lineLimit, kStepReach);
      shortStop = StepStop(row, lineLimit, kShortReach);
      column = 0;
      bits.AlignToByte();
    }
  }
  if (res.eStop != IdxFieldStop::kDone) {
    // A table step's or short run's stores may have spilled past the last run drawn: those
    // pixels were never reached, so they get their old value, 0, back.
    const size_t offset = row + column;
    const size_t end = offset + kStepReach < lineLimit ? offset + kStepReach : lineLimit;
    if (offset < end) memset(pic + offset, 0, end - offset);
  }
  res.u32Lines = line;
  res.u32Column = column;
  res.u32Occurs = occurs | ((stepColours >> 16) & 15u);
  res.bRanOut = bits.cut;
  return res;
}

}  // namespace idxsub
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
