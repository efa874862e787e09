// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target for the DVB page handle: many payloads through one handle, with
// resets between some of them. Input: two bytes choosing the page ids (from
// a small set, so segments of the service and of others mix), then records of
// one control byte, a 16-bit length and that many payload bytes. Every
// payload is copied into an exact-size block so a read past it trips
// AddressSanitizer; every page output is checked and its lent pixels and
// palettes read in full; after every call the work meter must be within the
// budget of subdec/dvb_page.h and the pixel buffers within the cap.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvb/page_handle.h"
#include "fuzz/fuzz_host.h"
#include "subdec/dvb_page.h"

namespace {

SUBDEC_FUZZ_NO_COVERAGE void Touch(const uint8_t *p, size_t n) {
  volatile uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  (void)sum;
}

void CheckPage(const DvbsubtPage &page) {
  if (page.u32RegionNum > DVBSUBT_PAGE_REGION_MAX) abort();
  if ((page.u32RegionNum == 0) != (page.pstRegion == nullptr)) abort();
  if (page.u16DisplayWidth == 0 || page.u16DisplayHeight == 0) abort();
  for (uint32_t i = 0; i < page.u32RegionNum; ++i) {
    const DvbsubtPageRegion &r = page.pstRegion[i];
    if (r.u16Width == 0 || r.u16Height == 0 || r.u16Width > r.u16Stride) abort();
    if (r.u16X + r.u16Width > page.u16DisplayWidth) abort();
    if (r.u16Y + r.u16Height > page.u16DisplayHeight) abort();
    Touch(r.pu8Pixels, static_cast<size_t>(r.u16Stride) * (r.u16Height - 1) + r.u16Width);
    Touch(r.pu8Palette, 1024);
  }
}

// The budget and the cap the header states, per call.
void CheckBudget(const DvbsubtPageHandle &h, size_t len, uint64_t area) {
  const subdec::WorkMeter &m = subdec::dvb::PageMeter(h);
  if (m.u64BytesRead > 7u * len) abort();
  if (m.u64PixelsWritten > 852u * len + 3u * area) abort();
  uint64_t now = static_cast<uint64_t>(h.u16DisplayW) * h.u16DisplayH;
  if (h.u32KeepBytes > now) now = h.u32KeepBytes;  // kept across a reset
  if (h.u32PixelBytes > now || h.u32ScratchBytes > now) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SubdecFuzzArmAllocFailure(data, size);
  if (size < 2 || size > 0x40000) return 0;
  DvbsubtPageHandle *h = nullptr;
  if (DvbsubtPageCreate(data[0] & 3u, data[1] & 3u, &h) != 0) return 0;
  size_t pos = 2;
  int64_t pts = 0;
  while (pos + 3 <= size) {
    const uint8_t control = data[pos];
    size_t len = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
    pos += 3;
    if (len > size - pos) len = size - pos;
    if (control & 0x80u) DvbsubtPageReset(h);
    // A colour space from the control byte's low bits, now and then refused.
    if (control & 0x20u) DvbsubtPageSetColourSpace(h, control & 7u, (control >> 4) & 1u);
    uint8_t *payload = static_cast<uint8_t *>(malloc(len == 0 ? 1 : len));
    if (payload == nullptr) break;
    memcpy(payload, data + pos, len);
    pos += len;
    // Time moves on by 0 to 15 seconds, or is unknown.
    pts += static_cast<int64_t>(control & 0x0Fu) * 90000;
    const int64_t stamp = (control & 0x40u) ? DVBSUBT_PAGE_NO_PTS : pts;
    DvbsubtPage page;
    memset(&page, 0, sizeof page);
    // The display a call may fill: the larger of before and after it.
    const uint64_t before = static_cast<uint64_t>(h->u16DisplayW) * h->u16DisplayH;
    const int32_t rc = DvbsubtPageDecode(h, payload, static_cast<uint32_t>(len), stamp, &page);
    if (rc < 0 || rc > 1) abort();
    const uint64_t after = static_cast<uint64_t>(h->u16DisplayW) * h->u16DisplayH;
    CheckBudget(*h, len, before > after ? before : after);
    if (rc == 1) CheckPage(page);
    free(payload);
  }
  DvbsubtPageDelete(h);
  return 0;
}
