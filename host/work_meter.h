// What one call of a decoder handle did, counted as it goes: the bytes its
// parsers consumed and the pixels it wrote (decoded, filled, cleared or
// copied). A handle holds one meter, zeroes it when a call starts and adds to
// it; tests read it through the family's internal accessor and hold the call
// to the family's budget, a small constant times the payload's bytes plus
// one display of pixels at the handle's cap. Counting is cheap enough to stay
// on in release builds.
#ifndef SUBDEC_HOST_WORK_METER_H
#define SUBDEC_HOST_WORK_METER_H

#include <stdint.h>

namespace subdec {

struct WorkMeter {
  uint64_t u64BytesRead;      // payload bytes parsed (each segment's bytes once)
  uint64_t u64PixelsWritten;  // pixel bytes stored: decoded, filled, cleared, copied
  uint64_t u64Segments;       // segments or commands walked
};

inline void MeterStart(WorkMeter *m) { *m = WorkMeter{0u, 0u, 0u}; }
inline void MeterBytes(WorkMeter *m, uint64_t n) { m->u64BytesRead += n; }
inline void MeterPixels(WorkMeter *m, uint64_t n) { m->u64PixelsWritten += n; }
inline void MeterSegment(WorkMeter *m) { ++m->u64Segments; }

}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
