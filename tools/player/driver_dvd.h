// SPDX-License-Identifier: BSD-2-Clause
// The two DVD sub-picture entry points driven as a player drives them: one
// demuxed packet is one sub-picture unit, the colours come from the track's
// .idx header (or its codec private data). The command, the expectation
// table and the benchmarks all go through these.
#ifndef SUBDEC_PLAYER_DRIVER_DVD_H
#define SUBDEC_PLAYER_DRIVER_DVD_H

#include <cstddef>
#include <cstdint>

#include "player/bytes.h"
#include "player/idx_header.h"
#include "subdec/idxsub.h"
#include "subdec/idxsub_decoder.h"

namespace player {

// IdxsubDecode (first generation): no state between units, the 16 colours in
// the form it takes (IdxDecoderColours), no duration limit from the player.
class IdxsubDriver {
 public:
  explicit IdxsubDriver(const IdxHeader &header);
  IdxsubDriver(const IdxsubDriver &) = delete;
  IdxsubDriver &operator=(const IdxsubDriver &) = delete;
  ~IdxsubDriver();

  // One unit with its time in milliseconds (passed as the decoder's time
  // stamp as it is). Returns IdxsubDecode's result.
  int32_t Decode(const uint8_t *data, size_t size, int64_t pts_ms);
  int32_t Decode(const Bytes &unit, int64_t pts_ms) {
    return Decode(unit.data(), unit.size(), pts_ms);
  }
  // The last call's record; its picture is released by the next call.
  const IdxSubInfo &output() const { return out_; }
  const uint32_t *colours() const { return colours_; }

 private:
  void Release();
  uint32_t colours_[16];
  IdxSubInfo out_{};
};

// The disc-picture decoder (second generation): one handle per track, the
// stream's 16 colours or none, pixels lent by the handle.
class IdxsubDecoderDriver {
 public:
  explicit IdxsubDecoderDriver(const IdxHeader &header);
  IdxsubDecoderDriver(const IdxsubDecoderDriver &) = delete;
  IdxsubDecoderDriver &operator=(const IdxsubDecoderDriver &) = delete;
  ~IdxsubDecoderDriver();

  bool ok() const { return decoder_ != nullptr; }  // the handle was created
  // One unit with its time in milliseconds (the unit's time stamp as it is).
  // Returns the decoder's result (SUBDEC_RESULT_OUTPUT: picture() was written).
  int32_t Decode(const uint8_t *data, size_t size, int64_t pts_ms);
  int32_t Decode(const Bytes &unit, int64_t pts_ms) {
    return Decode(unit.data(), unit.size(), pts_ms);
  }
  // True for the result of a call that wrote picture().
  static bool Output(int32_t result) { return result == SUBDEC_RESULT_OUTPUT; }
  // IdxsubDecoderSetCanvas, for a display known from elsewhere than the
  // .idx size: line (which the constructor gives already); its result.
  int32_t SetCanvas(uint32_t width, uint32_t height);

  const IdxsubPicture &picture() const { return picture_; }

 private:
  IdxsubDecoder *decoder_ = nullptr;
  bool has_palette_;
  uint32_t palette_[16];
  IdxsubPicture picture_{};
};

}  // namespace player

#endif  // SUBDEC_PLAYER_DRIVER_DVD_H
