// SPDX-License-Identifier: BSD-2-Clause
#include "player/driver_pgs.h"

#include <cstdlib>
#include <cstring>

#include "player/track.h"

namespace player {

// Runs two PGS decoders, each on a handle created in the constructor and deleted in the
// destructor. The first fills a record whose pixel and palette blocks are freed here before the
// next decode; the second fills ds_, from which CopyPicture copies single pictures out.
PgsSubDriver::PgsSubDriver() {
  if (PgsSubDecCreate(&handle_) != 0) handle_ = nullptr;
}

PgsSubDriver::~PgsSubDriver() {
  Release();
  if (handle_ != nullptr) PgsSubDecDelete(handle_);
}

void PgsSubDriver::Release() {
  // The record's blocks are ours after a 2; nothing else is left in it.
  free(sub_.data.pixels);
  free(sub_.format.palette);
  // Zeroing clears both freed pointers, so the next Release does not free them again.
  memset(&sub_, 0, sizeof sub_);
}

int32_t PgsSubDriver::Decode(const uint8_t *data, size_t size, int64_t pts_ms, bool deliver) {
  Release();
  // With deliver false the decoder gets no record, so sub_ stays zeroed.
  return PgsSubDecode(handle_, data, static_cast<uint32_t>(size), pts_ms == kNoTime ? 0 : pts_ms,
                      deliver ? &sub_ : nullptr);
}

PgsEpochDriver::PgsEpochDriver() {
  if (PgsEpochCreate(&handle_) != 0) handle_ = nullptr;
}

PgsEpochDriver::~PgsEpochDriver() {
  if (handle_ != nullptr) PgsEpochDelete(handle_);
}

int32_t PgsEpochDriver::Decode(const uint8_t *data, size_t size, int64_t pts) {
  return PgsEpochDecode(handle_, data, static_cast<uint32_t>(size), pts, &ds_);
}

void PgsEpochDriver::Reset() {
  if (handle_ != nullptr) PgsEpochReset(handle_);
}

int32_t PgsEpochDriver::SetColourSpace(uint32_t matrix, uint32_t range) {
  return PgsEpochSetColourSpace(handle_, matrix, range);
}

bool PgsEpochDriver::CopyPicture(uint32_t index, uint8_t *dest, uint32_t stride,
                                 uint32_t size) const {
  // The index test comes first and guards the array access: with a picture_count of 2, index 2
  // returns false and nothing is copied.
  return index < ds_.picture_count &&
         PgsEpochCopyPicture(&ds_.pictures[index], dest, stride, size) == 0;
}

}  // namespace player
