// The run-length core shared by both DVD entry points: one field of 2-bit
// run-length codes into every second line of a picture. It reports what it
// met (colours, first fill-to-end code, where and why it stopped); each entry
// point logs in its own words.
#ifndef SUBDEC_IDXSUB_FIELD_DECODE_H
#define SUBDEC_IDXSUB_FIELD_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include "host/byte_reader.h"

namespace subdec {
namespace idxsub {

// The unit's bytes as the run-length loop sees them: one span handed out by
// the bounded reader (ReadSpan), inside which the loop keeps its own bounds.
struct IdxSpan {
  const uint8_t *pu8Data;  // first byte of the unit
  uint32_t u32Len;         // bytes in the unit
};

// The whole unit of a reader as one span (its position is not moved).
inline IdxSpan IdxUnitSpan(const ByteReader &unit) {
  ByteReader whole = unit;
  whole.pos = 0;
  const uint8_t *data = ReadSpan(&whole, whole.len);
  return {data, data != nullptr ? whole.len : 0u};
}

enum class IdxFieldStop : uint8_t {
  kDone,      // every line of the field was drawn
  kBadCode,   // 0 0 x y with x != 0: no such code
  kOutRange,  // a run would have passed the end of the picture
};

// One field to decode. Line l of the field is picture line 2 l + field.
struct IdxFieldJob {
  uint32_t u32Start;    // packet offset of the field's first byte
  uint32_t u32Field;    // 0: lines 0, 2, 4...; 1: lines 1, 3, 5...
  uint32_t u32Width;    // pixels per line, also the stride
  uint32_t u32Lines;    // lines of this field
  uint8_t *pu8Pic;      // the picture's first byte
  size_t uSize;         // bytes of the picture that may be written
  const char *pszStep;  // step name for a refused fill
};

struct IdxFieldResult {
  IdxFieldStop eStop;
  uint32_t u32Lines;      // lines finished
  uint32_t u32Column;     // column reached in the line after them
  uint32_t u32Occurs;     // bit c set when a code of colour c was read
  int32_t s32Background;  // colour of the first fill-to-end code, -1 if none
  bool bRanOut;           // a code wanted nibbles past the span's end (they read as 0)
};

// Reads one run-length code at the nibble position (counted from u32Start)
// and advances the position. Returns its value, or -1 for a malformed code
// (the position then stands after its four nibbles). Past the packet end a
// code keeps the nibbles it has (0 when none) and consumes nothing more.
int32_t IdxReadCode(const IdxSpan &bytes, uint32_t u32Start, uint32_t *pu32Nibble);

// Decodes one field into lines of the picture that must start zeroed or be
// cleared by the caller past the stop: the runs drawn are written, and after
// a stop up to 16 pixels following the last run drawn are set to 0.
IdxFieldResult IdxDecodeField(const IdxSpan &bytes, const IdxFieldJob &job);

// Fills count bytes of colour code with capacity bytes available at dest.
// When the run does not fit nothing is written and the bounds-check failure
// line is logged under step, as a refused memset_s would be; returns false.
bool IdxFillRun(uint8_t *dest, size_t capacity, uint32_t code, size_t count, const char *step);

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
