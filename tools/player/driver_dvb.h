// SPDX-License-Identifier: BSD-2-Clause
// The two DVB entry points driven as a player drives them, one call per
// demuxed PES packet. Every program of the repository (the command, the
// expectation table, the benchmarks, convert) goes through these, so the
// packet cutting and the calls live here once.
#ifndef SUBDEC_PLAYER_DRIVER_DVB_H
#define SUBDEC_PLAYER_DRIVER_DVB_H

#include <cstddef>
#include <cstdint>

#include "player/bytes.h"
#include "subdec/dvb.h"
#include "subdec/dvb_page.h"

namespace player {

// DvbsubtDecode (first generation): a fresh decode of every payload, the page
// composed into one bitmap through the default callback.
class DvbDecodeDriver {
 public:
  DvbDecodeDriver() = default;
  DvbDecodeDriver(const DvbDecodeDriver &) = delete;
  DvbDecodeDriver &operator=(const DvbDecodeDriver &) = delete;
  ~DvbDecodeDriver();

  // Cuts @p packet (DvbPayload, with the service's pages; -1: the whole PID)
  // and decodes it. Returns DvbsubtDecode's result.
  int32_t DecodePacket(const Bytes &packet, int composition_page, int ancillary_page);
  // Decodes a payload already cut by DvbPayload (the benchmarks cut outside
  // the timed loop).
  int32_t Decode(const uint8_t *payload, size_t size);

  // The last call's record; its bitmap is released by the next call.
  const DvbsubtOutput &output() const { return out_; }
  // The callback ran (it always writes the bit depth): a page was composed.
  bool delivered() const { return out_.u32BitDepth != 0; }

 private:
  void Release();
  DvbsubtOutput out_{};
};

// The page-keeping handle (second generation): one handle per service, fed
// every packet's data field with its time stamp.
class DvbPageDriver {
 public:
  // The service's page ids; a composition page of -1 means the stream names
  // none: the service is that of the first page composition, and packets
  // before it are passed over (a player cannot look ahead either).
  DvbPageDriver(int composition_page, int ancillary_page);
  DvbPageDriver(const DvbPageDriver &) = delete;
  DvbPageDriver &operator=(const DvbPageDriver &) = delete;
  ~DvbPageDriver();

  // One demuxed packet (a leading data identifier is stripped here), its
  // time in milliseconds or kNoTime. Returns the handle's result (Output():
  // page() was written), SUBDEC_RESULT_NONE for a packet passed over while no
  // service is known, and the create call's negative result when the handle
  // cannot be created (create_failed()).
  int32_t Decode(const uint8_t *data, size_t size, int64_t pts_ms);
  int32_t Decode(const Bytes &packet, int64_t pts_ms) {
    return Decode(packet.data(), packet.size(), pts_ms);
  }
  // The same with the time stamp in 90 kHz units, DVBSUBT_PAGE_NO_PTS for none.
  int32_t Decode90k(const uint8_t *data, size_t size, int64_t pts_90k);
  // Makes the handle now (else the first Decode does): false when the
  // service is not known yet or the handle cannot be created. The attack
  // measurements use it to keep the creation out of the timed call.
  bool Open();
  // True for the result of a call that wrote page().
  static bool Output(int32_t result) { return result == SUBDEC_RESULT_OUTPUT; }
  // Forgets the page, as after a seek.
  void Reset();
  // DvbsubtPageSetColourSpace (SUBDEC_MATRIX_*, SUBDEC_RANGE_*): on the
  // handle now, or on the handle once made. SUBDEC_RESULT_BAD_ARGUMENT for
  // a value the library does not know.
  int32_t SetColourSpace(uint32_t matrix, uint32_t range);

  // The page written by the last call that returned 1; lent until the next call.
  const DvbsubtPage &page() const { return page_; }
  bool create_failed() const { return create_failed_; }

 private:
  DvbsubtPageHandle *handle_ = nullptr;
  int composition_, ancillary_;
  bool create_failed_ = false;
  int32_t create_result_ = 0;   // DvbsubtPageCreate's, once it failed
  bool colour_chosen_ = false;  // SetColourSpace came; applied to every new handle
  uint32_t matrix_ = 0, range_ = 0;
  DvbsubtPage page_{};
};

}  // namespace player

#endif  // SUBDEC_PLAYER_DRIVER_DVB_H
