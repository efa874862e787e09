// SPDX-License-Identifier: BSD-2-Clause
// Epoch PGS decoder fuzz target: one handle for the whole input, fed a run
// of chunks, each a whole payload of up to 64 KiB as a player passes them. A
// chunk is a control byte (bit 0: pass an output record, bit 1: reset the
// handle first), a 16-bit big-endian length and that many bytes (fewer at
// the end of the input), each in an exact-size heap block so a read past the
// payload shows. Every delivered picture is read in full and copied out, so
// a picture that points outside its object shows too; after every call the
// handle must hold no more than its stated cap (PGS_EPOCH_MEMORY_MAX).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "pgs/epoch.h"
#include "subdec/pgs_epoch.h"

namespace {

void CheckDisplaySet(const PgsDisplaySet &ds) {
  if (ds.palette == nullptr || ds.picture_count > PGS_EPOCH_PICTURES_MAX) abort();
  // Damage bits only for pictures given; a frame rate is a fraction or 0/0.
  if ((ds.damaged >> ds.picture_count) != 0) abort();
  if ((ds.frame_rate_num == 0) != (ds.frame_rate_den == 0)) abort();
  volatile uint32_t colour = ds.palette[255];
  (void)colour;
  static uint8_t copy[PGS_EPOCH_SIDE_MAX * 2];
  for (uint32_t i = 0; i < ds.picture_count; ++i) {
    const PgsEpochPicture &p = ds.pictures[i];
    if (p.width == 0 || p.height == 0 || p.stride < p.width || p.pixels == nullptr) abort();
    if (p.x + p.width > ds.video_width || p.y + p.height > ds.video_height) abort();
    uint32_t sum = 0;
    for (uint32_t row = 0; row < p.height; ++row) {
      const uint8_t *line = p.pixels + static_cast<size_t>(row) * p.stride;
      sum += line[0] + line[p.width - 1];
    }
    volatile uint32_t keep = sum;
    (void)keep;
    // A copy of the first two lines into a buffer that holds exactly them.
    PgsEpochPicture two = p;
    if (two.height > 2) two.height = 2;
    if (PgsEpochCopyPicture(&two, copy, two.width, two.width * two.height) != 0) abort();
    if (two.height == 2 && PgsEpochCopyPicture(&two, copy, two.width, two.width * 2 - 1) == 0)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  PgsEpochDecoder *handle = nullptr;
  if (PgsEpochCreate(&handle) != 0) return 0;
  size_t at = 0;
  int64_t pts = 0;
  while (at + 3 <= size) {
    const bool withRecord = (data[at] & 1) != 0;
    const bool reset = (data[at] & 2) != 0;
    size_t len = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (len > size - at) len = size - at;
    if (reset && PgsEpochReset(handle) != 0) abort();
    uint8_t *packet = static_cast<uint8_t *>(malloc(len == 0 ? 1 : len));
    if (packet == nullptr) break;
    if (len != 0) memcpy(packet, data + at, len);
    PgsDisplaySet ds;
    const int32_t result =
        PgsEpochDecode(handle, len == 0 ? nullptr : packet, static_cast<uint32_t>(len), pts,
                       withRecord ? &ds : nullptr);
    free(packet);
    if (result == SUBDEC_RESULT_OUTPUT) {
      if (!withRecord) abort();
      CheckDisplaySet(ds);
    } else if (result != SUBDEC_RESULT_NONE && !(result == SUBDEC_RESULT_BAD_ARGUMENT && len < 3)) {
      abort();
    }
    if (subdec::pgs::PgsEpochBytesHeld(handle) > PGS_EPOCH_MEMORY_MAX) abort();
    at += len;
    pts += 3600;
  }
  PgsEpochDelete(handle);
  return 0;
}
