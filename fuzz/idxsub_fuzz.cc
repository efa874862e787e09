// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target for IdxsubDecode (and SvrDecSetCoordinate on bytes known to be
// there). Input: one flags byte, then the packet. Flag bit 0 rewrites the
// packet's size word to the real length so most inputs get past the header
// check; bit 1 also offers the walk a duration of 0 instead of the maximum.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "subdec/idxsub.h"

namespace {

const uint32_t kColors[16] = {
    0x10203000, 0x11213100, 0x12223200, 0x13233300, 0x14243400, 0x15253500, 0x16263600, 0x17273700,
    0x18283800, 0x19293900, 0x1A2A3A00, 0x1B2B3B00, 0x1C2C3C00, 0x1D2D3D00, 0x1E2E3E00, 0x1F2F3F00};

SUBDEC_FUZZ_NO_COVERAGE void CheckPicture(const IdxSubInfo &info) {
  if (info.pu8PicData == nullptr || info.s32Width < 1 || info.s32Height < 1 ||
      info.u32PicSize !=
          static_cast<uint32_t>(info.s32Width) * static_cast<uint32_t>(info.s32Height)) {
    abort();
  }
  for (uint32_t i = 0; i < info.u32PicSize; ++i) {
    if (info.pu8PicData[i] > 3) abort();  // pixels are 2-bit colour codes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  if (size < 1 || size > 0x10000 + 1) return 0;
  const uint8_t flags = data[0];
  const size_t len = size - 1;
  // An exact-size copy, so any read past the packet trips AddressSanitizer.
  uint8_t *packetBytes = static_cast<uint8_t *>(malloc(len == 0 ? 1 : len));
  if (packetBytes == nullptr) return 0;
  if (len != 0) memcpy(packetBytes, data + 1, len);
  if ((flags & 1) != 0 && len >= 2) {
    packetBytes[0] = static_cast<uint8_t>(len >> 8);
    packetBytes[1] = static_cast<uint8_t>(len);
  }

  IdxPacket packet;
  memset(&packet, 0, sizeof packet);
  packet.u32Len = static_cast<uint32_t>(len);
  packet.pu8Addr = packetBytes;
  packet.u64Pts = 90000;
  packet.u32Duration = (flags & 2) != 0 ? 0 : 0xffffffffu;

  IdxSubInfo info;
  memset(&info, 0, sizeof info);
  if (IdxsubDecode(&packet, &info, kColors) == 0) {
    CheckPicture(info);
    free(info.pu8PicData);
  } else if (info.pu8PicData != nullptr) {
    abort();  // a failed call hands out no picture
  }

  if (len >= 7) {
    int32_t used = 0;
    const int32_t pos = static_cast<int32_t>(flags % (len - 6));
    if (SvrDecSetCoordinate(packetBytes, pos, &info, &used) != 0 || used != 6) abort();
  }
  free(packetBytes);
  return 0;
}
