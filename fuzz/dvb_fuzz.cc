// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target for DvbsubtDecode with the default callback. The input is the
// payload itself, copied into an exact-size block so any read past it trips
// AddressSanitizer; a handed-over bitmap is checked against its size and
// released after each call.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "subdec/dvb.h"

namespace {

SUBDEC_FUZZ_NO_COVERAGE void TouchPixels(const uint8_t *pixels, uint32_t count) {
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += pixels[i];
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  if (size > 0x40000) return 0;
  uint8_t *payload = static_cast<uint8_t *>(malloc(size == 0 ? 1 : size));
  if (payload == nullptr) return 0;
  if (size != 0) memcpy(payload, data, size);

  DvbsubtOutput out;
  memset(&out, 0, sizeof out);
  const int32_t result = DvbsubtDecode(payload, static_cast<uint32_t>(size), &out);
  if (result != 0 && out.pu8Data != nullptr) abort();  // a failed call hands nothing over
  if (out.pu8Data != nullptr) {
    if (out.u32Width == 0 || out.u32Height == 0 || out.u32Width * out.u32Height > 2073600u) abort();
    // Touch every pixel: the bitmap must hold width x height bytes.
    TouchPixels(out.pu8Data, out.u32Width * out.u32Height);
  }
  free(out.pu8Data);
  free(payload);
  return 0;
}
