// SPDX-License-Identifier: BSD-2-Clause
// PGS decoder fuzz target: the input is a run of chunks, each fed to
// PgsSubDecode on one handle, which is then deleted (so every block the
// handle still holds must be released). A chunk is a control byte (bit 0:
// pass an output record), a 16-bit big-endian length and that many bytes
// (fewer at the end of the input). Each chunk goes in an exact-size heap
// block so a read past the packet shows. What a result of 2 hands over is
// freed, as a player would.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "subdec/pgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  PGSDecode_Handle *handle = nullptr;
  if (PgsSubDecCreate(&handle) != 0) return 0;
  PgsSubData out;
  memset(&out, 0, sizeof out);
  size_t at = 0;
  int64_t pts = 0;
  while (at + 3 <= size) {
    const bool withRecord = (data[at] & 1) != 0;
    size_t len = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (len > size - at) len = size - at;
    uint8_t *packet = static_cast<uint8_t *>(malloc(len == 0 ? 1 : len));
    if (packet == nullptr) break;
    if (len != 0) memcpy(packet, data + at, len);
    int32_t result = PgsSubDecode(handle, len == 0 ? nullptr : packet, static_cast<uint32_t>(len),
                                  pts, withRecord ? &out : nullptr);
    free(packet);
    if (result == 2) {
      // The bitmap never exceeds what the decoder says it holds.
      if (out.data.pixels != nullptr && out.data.size != 0) {
        volatile uint8_t last = out.data.pixels[out.data.size - 1];
        (void)last;
      }
      if (out.format.palette == nullptr || out.format.color_count != 256) abort();
      volatile uint32_t top = out.format.palette[255];
      (void)top;
    }
    // Only a result of 2 hands blocks over; otherwise the record holds none.
    if (result != 2 && (out.data.pixels != nullptr || out.format.palette != nullptr)) abort();
    free(out.data.pixels);
    free(out.format.palette);
    memset(&out, 0, sizeof out);
    at += len;
    pts += 3600;
  }
  if (PgsSubDecDelete(handle) != 0) abort();
  return 0;
}
