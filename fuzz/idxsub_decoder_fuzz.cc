// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target for the disc-picture DVD decoder: whole units of up to 64 KB,
// several per run through one handle, as a player feeds a stream, with
// resets between some of them, so the lent buffer grows, is reused, is given
// back and grows again. Input: one flags byte, then units, each a control
// byte, a 16-bit big-endian length and that many bytes (fewer at the end).
// Flag bit 0 rewrites each unit's size word to its real length so most units
// get past the size check; bit 1 gives no palette. Control bit 0 resets the
// handle before the unit; bit 1 decodes into a caller buffer of a size taken
// from the unit's last byte. No host block may pass the handle's largest
// (IDXSUB_PIXELS_MAX): the fuzz host counts a larger one as a finding.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "subdec/idxsub_decoder.h"

namespace {

const uint32_t kPalette[16] = {0x102030, 0x112131, 0x122232, 0x132333, 0x142434, 0x152535,
                               0x162636, 0x172737, 0x182838, 0x192939, 0x1A2A3A, 0x1B2B3B,
                               0x1C2C3C, 0x1D2D3D, 0x1E2E3E, 0x1F2F3F};
constexpr size_t kMaxUnits = 16;

SUBDEC_FUZZ_NO_COVERAGE void CheckPicture(const IdxsubPicture &pic) {
  if (pic.pu8Pixels == nullptr || pic.s32Width < 1 || pic.s32Height < 1 ||
      pic.s32Width > IDXSUB_SIDE_MAX || pic.s32Height > IDXSUB_SIDE_MAX ||
      static_cast<uint64_t>(pic.s32Width) * static_cast<uint64_t>(pic.s32Height) >
          IDXSUB_PIXELS_MAX ||
      pic.s32X + pic.s32Width > IDXSUB_SIDE_MAX || pic.s32Y + pic.s32Height > IDXSUB_SIDE_MAX ||
      pic.u32ChangeCount > IDXSUB_CHANGES_MAX || pic.bForced > 1 || pic.bDamaged > 1 ||
      pic.s32StartMs < 0 || (pic.s32EndMs >= 0 && pic.s32EndMs < pic.s32StartMs)) {
    abort();
  }
  // No canvas is given here: the default always holds the area.
  if (pic.s32X + pic.s32Width > pic.u16CanvasWidth ||
      pic.s32Y + pic.s32Height > pic.u16CanvasHeight)
    abort();
  int32_t last = pic.s32StartMs;
  for (uint32_t i = 0; i < pic.u32ChangeCount; ++i) {
    if (pic.astChange[i].s32AtMs < last) abort();  // changes come in time order
    last = pic.astChange[i].s32AtMs;
  }
  const size_t n = static_cast<size_t>(pic.s32Width) * static_cast<size_t>(pic.s32Height);
  for (size_t i = 0; i < n; ++i) {
    if (pic.pu8Pixels[i] > 3) abort();  // pixels are 2-bit colour codes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  SubdecFuzzSetHostBlockLimit(IDXSUB_PIXELS_MAX);
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  IdxsubDecoder *dec = nullptr;
  if (IdxsubDecoderCreate(&dec) != 0) return 0;
  size_t at = 1;
  for (size_t unit = 0; unit < kMaxUnits && at + 3 <= size; ++unit) {
    const uint8_t control = data[at];
    size_t len = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (len > size - at) len = size - at;
    if ((control & 1) != 0 && IdxsubDecoderReset(dec) != 0) abort();
    // An exact-size copy, so any read past the unit trips AddressSanitizer.
    uint8_t *bytes = static_cast<uint8_t *>(malloc(len == 0 ? 1 : len));
    if (bytes == nullptr) break;
    if (len != 0) memcpy(bytes, data + at, len);
    at += len;
    if ((flags & 1) != 0 && len >= 2) {
      bytes[0] = static_cast<uint8_t>(len >> 8);
      bytes[1] = static_cast<uint8_t>(len);
    }
    IdxsubUnit in;
    memset(&in, 0, sizeof in);
    in.pu8Data = bytes;
    in.u32Len = static_cast<uint32_t>(len);
    in.u64Pts = unit;
    in.pu32Palette = (flags & 2) != 0 ? nullptr : kPalette;
    uint8_t *buffer = nullptr;
    if ((control & 2) != 0 && len >= 1) {
      in.u32BufferSize = uint32_t{bytes[len - 1]} << 6;  // often too small on purpose
      buffer = static_cast<uint8_t *>(malloc(in.u32BufferSize + 1));
      in.pu8Buffer = buffer;
    }
    IdxsubPicture pic;
    memset(&pic, 0xA5, sizeof pic);
    const int32_t rc = IdxsubDecoderDecode(dec, &in, &pic);
    if (rc == SUBDEC_RESULT_OUTPUT) {
      CheckPicture(pic);
      if (buffer != nullptr && pic.pu8Pixels != buffer) abort();
    } else if (rc != SUBDEC_RESULT_BAD_ARGUMENT && rc != SUBDEC_RESULT_BAD_DATA &&
               rc != SUBDEC_RESULT_NO_MEMORY) {
      abort();  // no other result exists
    }
    free(buffer);
    free(bytes);
  }
  IdxsubDecoderDelete(dec);
  return 0;
}
