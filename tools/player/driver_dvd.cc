// SPDX-License-Identifier: BSD-2-Clause
#include "player/driver_dvd.h"

#include <cstdlib>
#include <cstring>

namespace player {

IdxsubDriver::IdxsubDriver(const IdxHeader &header) { IdxDecoderColours(header, colours_); }

IdxsubDriver::~IdxsubDriver() { Release(); }

void IdxsubDriver::Release() {
  free(out_.pu8PicData);  // the caller's after a 0
  memset(&out_, 0, sizeof out_);
}

int32_t IdxsubDriver::Decode(const uint8_t *data, size_t size, int64_t pts_ms) {
  Release();
  IdxPacket in;
  memset(&in, 0, sizeof in);
  in.u32Len = static_cast<uint32_t>(size);
  in.pu8Addr = data;
  in.u64Pts = static_cast<uint64_t>(pts_ms);
  in.u32Duration = UINT32_MAX;  // no limit from the player side
  return IdxsubDecode(&in, &out_, colours_);
}

IdxsubDecoderDriver::IdxsubDecoderDriver(const IdxHeader &header)
    : has_palette_(header.has_palette) {
  memcpy(palette_, header.palette, sizeof palette_);
  if (IdxsubDecoderCreate(&decoder_) != 0) {
    decoder_ = nullptr;
    return;
  }
  // The .idx "size:" line is the display the positions refer to; without
  // one (or with one the decoder refuses, logged) it chooses its default.
  if (header.width > 0 && header.height > 0) {
    (void)IdxsubDecoderSetCanvas(decoder_, static_cast<uint32_t>(header.width),
                                 static_cast<uint32_t>(header.height));
  }
}

IdxsubDecoderDriver::~IdxsubDecoderDriver() { IdxsubDecoderDelete(decoder_); }

int32_t IdxsubDecoderDriver::Decode(const uint8_t *data, size_t size, int64_t pts_ms) {
  IdxsubUnit unit;
  memset(&unit, 0, sizeof unit);
  unit.pu8Data = data;
  unit.u32Len = static_cast<uint32_t>(size);
  unit.u64Pts = static_cast<uint64_t>(pts_ms);
  unit.pu32Palette = has_palette_ ? palette_ : nullptr;
  return IdxsubDecoderDecode(decoder_, &unit, &picture_);
}

int32_t IdxsubDecoderDriver::SetCanvas(uint32_t width, uint32_t height) {
  return IdxsubDecoderSetCanvas(decoder_, width, height);
}

}  // namespace player
