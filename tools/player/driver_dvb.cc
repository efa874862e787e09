// SPDX-License-Identifier: BSD-2-Clause
#include "player/driver_dvb.h"

#include <cstdlib>
#include <cstring>

#include "player/dvb_payload.h"
#include "player/track.h"
#include "subdec/result.h"

namespace player {

// Feeds DVB subtitle packets to two decoders: one decodes each payload afresh into a bitmap freed
// here, the other keeps a page handle across packets. That handle is made by Open, either called
// directly or from the first Decode90k that has a composition page. A colour choice made earlier
// is stored and applied at creation.
DvbDecodeDriver::~DvbDecodeDriver() { Release(); }

void DvbDecodeDriver::Release() {
  free(out_.pu8Data);  // the caller's after the callback
  memset(&out_, 0, sizeof out_);
}

int32_t DvbDecodeDriver::DecodePacket(const Bytes &packet, int composition_page,
                                      int ancillary_page) {
  const Bytes payload = DvbPayload(packet, composition_page, ancillary_page);
  return Decode(payload.data(), payload.size());
}

int32_t DvbDecodeDriver::Decode(const uint8_t *payload, size_t size) {
  Release();
  return DvbsubtDecode(payload, static_cast<uint32_t>(size), &out_);
}

DvbPageDriver::DvbPageDriver(int composition_page, int ancillary_page)
    : composition_(composition_page), ancillary_(ancillary_page) {}

DvbPageDriver::~DvbPageDriver() { DvbsubtPageDelete(handle_); }

int32_t DvbPageDriver::Decode(const uint8_t *data, size_t size, int64_t pts_ms) {
  // 90 ticks make a millisecond, so 1000 ms becomes 90000; kNoTime is a marker, not a time, and
  // must be mapped before the multiplication.
  return Decode90k(data, size, pts_ms == kNoTime ? DVBSUBT_PAGE_NO_PTS : pts_ms * 90);
}

bool DvbPageDriver::Open() {
  if (handle_ != nullptr) return true;
  if (create_failed_ || composition_ < 0) return false;
  create_result_ = DvbsubtPageCreate(static_cast<uint16_t>(composition_),
                                     static_cast<uint16_t>(ancillary_), &handle_);
  if (create_result_ != 0) {
    handle_ = nullptr;
    // Remembers the failure, so later calls return the stored result instead of trying the
    // creation again.
    create_failed_ = true;
  }
  if (handle_ != nullptr && colour_chosen_) DvbsubtPageSetColourSpace(handle_, matrix_, range_);
  return handle_ != nullptr;
}

int32_t DvbPageDriver::Decode90k(const uint8_t *data, size_t size, int64_t pts_90k) {
  if (handle_ == nullptr) {
    if (create_failed_) return create_result_;
    if (composition_ < 0) {
      // The page found replaces both ids; a negative answer leaves composition_ negative, so the
      // next packet is searched in turn.
      composition_ = ancillary_ = DvbFirstCompositionPage(data, size);
      if (composition_ < 0) return SUBDEC_RESULT_NONE;
    }
    if (!Open()) return create_result_;
  }
  // The length shrinks by what the pointer skips: a start of 2 in 100 bytes hands over 98.
  const size_t start = DvbDataFieldStart(data, size);
  return DvbsubtPageDecode(handle_, data + start, static_cast<uint32_t>(size - start), pts_90k,
                           &page_);
}

int32_t DvbPageDriver::SetColourSpace(uint32_t matrix, uint32_t range) {
  // The library's own check, so a value it refuses is refused here too.
  if (matrix > SUBDEC_MATRIX_BT2020 || range > SUBDEC_RANGE_FULL) return SUBDEC_RESULT_BAD_ARGUMENT;
  colour_chosen_ = true;
  matrix_ = matrix;
  range_ = range;
  return handle_ != nullptr ? DvbsubtPageSetColourSpace(handle_, matrix, range) : 0;
}

void DvbPageDriver::Reset() {
  // The page ids and the colour choice held here stay, so decoding goes on with the same service.
  if (handle_ != nullptr) DvbsubtPageReset(handle_);
}

}  // namespace player
