// A DVD sub-picture unit encoder for benchmark inputs: the 2-bit run-length
// coding of both fields and a two-sequence control area.
#ifndef SUBDEC_BENCH_SPU_WRITER_H
#define SUBDEC_BENCH_SPU_WRITER_H

#include <cstdint>
#include <vector>

#include "bench/pictures.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

// One whole SPU (its first word is its size) for a picture of colour codes
// 0-3 shown at (x, y), with palette indices 0x0123 and alpha 0xFFF0.
// Fails (empty result) when the unit would exceed 65535 bytes.
Bytes SpuEncode(const IndexImage &img, int x, int y, uint16_t stopDate = 300);

}  // namespace bench

#endif
