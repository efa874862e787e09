// SPDX-License-Identifier: BSD-2-Clause
// The two PGS entry points driven as a player drives them: one handle per
// track, every demuxed packet (one or more whole segments) in stream order
// with its time stamp. The command, the expectation table and the benchmarks
// all go through these.
#ifndef SUBDEC_PLAYER_DRIVER_PGS_H
#define SUBDEC_PLAYER_DRIVER_PGS_H

#include <cstddef>
#include <cstdint>

#include "player/bytes.h"
#include "subdec/pgs.h"
#include "subdec/pgs_epoch.h"

namespace player {

// PgsSubDecode (first generation): a result of 2 hands over a finished
// display set as one bitmap whose blocks become the caller's.
class PgsSubDriver {
 public:
  PgsSubDriver();
  PgsSubDriver(const PgsSubDriver &) = delete;
  PgsSubDriver &operator=(const PgsSubDriver &) = delete;
  ~PgsSubDriver();

  bool ok() const { return handle_ != nullptr; }  // the handle was created
  // One packet; @p pts_ms of kNoTime goes in as 0 (the entry point has no
  // "no time"). Returns PgsSubDecode's result. @p deliver false passes no
  // output record: the display set is kept as the last subtitle but not
  // copied out (the benchmarks time the decoding alone so).
  int32_t Decode(const uint8_t *data, size_t size, int64_t pts_ms, bool deliver = true);
  int32_t Decode(const Bytes &packet, int64_t pts_ms, bool deliver = true) {
    return Decode(packet.data(), packet.size(), pts_ms, deliver);
  }
  // After a 2: the display set; its blocks are released by the next call.
  const PgsSubData &output() const { return sub_; }

 private:
  void Release();
  PGSDecode_Handle *handle_ = nullptr;
  PgsSubData sub_{};
};

// The epoch decoder (second generation): every object of a finished display
// set as its own picture, pixels and palette lent until the next call.
class PgsEpochDriver {
 public:
  PgsEpochDriver();
  PgsEpochDriver(const PgsEpochDriver &) = delete;
  PgsEpochDriver &operator=(const PgsEpochDriver &) = delete;
  ~PgsEpochDriver();

  bool ok() const { return handle_ != nullptr; }  // the handle was created
  // One packet; the time stamp goes through unchanged (kNoTime included).
  // Returns the decoder's result (SUBDEC_RESULT_OUTPUT: display_set() was written).
  int32_t Decode(const uint8_t *data, size_t size, int64_t pts);
  int32_t Decode(const Bytes &packet, int64_t pts) {
    return Decode(packet.data(), packet.size(), pts);
  }
  // True for the result of a call that finished a display set.
  static bool Output(int32_t result) { return result == SUBDEC_RESULT_OUTPUT; }
  // Forgets the epoch, as after a seek.
  void Reset();
  // PgsEpochSetColourSpace: SUBDEC_MATRIX_*, SUBDEC_RANGE_*; its result.
  int32_t SetColourSpace(uint32_t matrix, uint32_t range);

  const ::PgsDisplaySet &display_set() const { return ds_; }
  // Copies picture @p index of the last display set into @p dest (rows of
  // @p stride bytes, @p size bytes in all); false when it does not fit.
  bool CopyPicture(uint32_t index, uint8_t *dest, uint32_t stride, uint32_t size) const;

 private:
  PgsEpochDecoder *handle_ = nullptr;
  ::PgsDisplaySet ds_{};  // :: because player:: has a PgsDisplaySet writer
};

}  // namespace player

#endif  // SUBDEC_PLAYER_DRIVER_PGS_H
