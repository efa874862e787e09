// SPDX-License-Identifier: BSD-2-Clause
// Small builders for PGS test packets: segments are type, 16-bit length and
// payload; a packet is any run of them.
#ifndef SUBDEC_TESTS_PGS_BUILDER_H
#define SUBDEC_TESTS_PGS_BUILDER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "pgs/gen1_decoder.h"
#include "subdec/pgs.h"

namespace pgstest {

using Bytes = std::vector<uint8_t>;

inline void PutBe16(Bytes *b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}

inline void PutBe24(Bytes *b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 16));
  PutBe16(b, v & 0xFFFF);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A segment whose header states @p declared as its length.
inline Bytes SegmentDeclaring(uint8_t type, uint32_t declared, const Bytes &payload) {
  Bytes b{type};
  PutBe16(&b, declared);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes Segment(uint8_t type, const Bytes &payload) {
  return SegmentDeclaring(type, static_cast<uint32_t>(payload.size()), payload);
}

// Presentation payload: the 11 fixed bytes, then the first object when
// @p objects is not 0.
inline Bytes PresentationPayload(uint32_t videoW, uint32_t videoH, uint8_t state, uint8_t objects,
                                 uint32_t x = 0, uint32_t y = 0) {
  Bytes p;
  PutBe16(&p, videoW);
  PutBe16(&p, videoH);
  p.push_back(0x10);  // frame rate
  PutBe16(&p, 1);     // composition number
  p.push_back(state);
  p.push_back(0);  // palette update flag
  p.push_back(0);  // palette id
  p.push_back(objects);
  if (objects != 0) {
    PutBe16(&p, 0);  // object id
    p.push_back(0);  // window id
    p.push_back(0);  // cropped flag
    PutBe16(&p, x);
    PutBe16(&p, y);
  }
  return p;
}

inline Bytes Presentation(uint32_t videoW, uint32_t videoH, uint8_t state, uint8_t objects,
                          uint32_t x = 0, uint32_t y = 0) {
  return Segment(0x16, PresentationPayload(videoW, videoH, state, objects, x, y));
}

inline Bytes Window() { return Segment(0x17, {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2}); }
inline Bytes End() { return Segment(0x80, {}); }

struct Entry {
  uint8_t index, y, cr, cb, alpha;
};

inline Bytes Palette(std::initializer_list<Entry> entries, const Bytes &tail = {}) {
  Bytes p{0, 0};  // palette id and version
  // One byte at a time: GCC 12 misreads an inserted initializer list here
  // (-Wstringop-overflow on the grown vector).
  for (const Entry &e : entries) {
    for (uint8_t byte : {e.index, e.y, e.cr, e.cb, e.alpha}) p.push_back(byte);
  }
  p.insert(p.end(), tail.begin(), tail.end());
  return Segment(0x14, p);
}

// First object segment carrying @p carried of the run-length data; the data
// length field says rle.size() + 4 unless @p dataLen is given.
inline Bytes ObjectFirstPayload(uint32_t width, uint32_t height, const Bytes &rle, size_t carried,
                                uint32_t dataLen, uint8_t flags = 0x80) {
  Bytes p;
  PutBe16(&p, 1);  // object id
  p.push_back(0);  // version
  p.push_back(flags);
  PutBe24(&p, dataLen);
  PutBe16(&p, width);
  PutBe16(&p, height);
  p.insert(p.end(), rle.begin(), rle.begin() + static_cast<long>(carried));
  return p;
}

inline Bytes ObjectWhole(uint32_t width, uint32_t height, const Bytes &rle) {
  return Segment(0x15, ObjectFirstPayload(width, height, rle, rle.size(),
                                          static_cast<uint32_t>(rle.size() + 4), 0xC0));
}

inline Bytes ObjectFirst(uint32_t width, uint32_t height, const Bytes &rle, size_t carried) {
  return Segment(
      0x15, ObjectFirstPayload(width, height, rle, carried, static_cast<uint32_t>(rle.size() + 4)));
}

inline Bytes ObjectContinuation(const Bytes &part, uint8_t flags = 0x00) {
  Bytes p;
  PutBe16(&p, 1);
  p.push_back(0);
  p.push_back(flags);
  p.insert(p.end(), part.begin(), part.end());
  return Segment(0x15, p);
}

// A 4 x 2 object, four single pixels and a run of four: 1 2 3 4 / 5 5 5 5.
inline Bytes ExampleRle() {
  return {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x84, 0x05, 0x00, 0x00};
}

// A handle for one test; deleted at the end unless the test did it.
struct Handle {
  PGSDecode_Handle *h = nullptr;
  Handle() {
    if (PgsSubDecCreate(&h) != 0) h = nullptr;
  }
  ~Handle() {
    if (h != nullptr) PgsSubDecDelete(h);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  // The packet goes in an exact-size heap block, so a read past it shows
  // under the address sanitizer.
  int32_t Decode(const Bytes &packet, int64_t pts = 0, PgsSubData *out = nullptr) {
    uint8_t *copy = static_cast<uint8_t *>(malloc(packet.empty() ? 1 : packet.size()));
    if (copy == nullptr) return -1;
    if (!packet.empty()) memcpy(copy, packet.data(), packet.size());
    int32_t r = PgsSubDecode(h, copy, static_cast<uint32_t>(packet.size()), pts, out);
    free(copy);
    return r;
  }
  PGSDecode_Handle *operator->() { return h; }
};

// The caller's record; frees what a result of 2 handed over.
struct Out {
  PgsSubData sub{};
  ~Out() { Take(); }
  void Take() {
    free(sub.data.pixels);
    free(sub.format.palette);
    sub = PgsSubData{};
  }
  PgsSubData *p() { return &sub; }
  std::vector<uint8_t> Pixels() const {
    if (sub.data.pixels == nullptr) return {};
    return std::vector<uint8_t>(sub.data.pixels, sub.data.pixels + sub.data.size);
  }
};

// A complete new display set in one packet: presentation (state 0x80, one
// object at x, y), window, palette, the whole object, end.
inline Bytes CompleteDisplaySet(uint32_t width, uint32_t height, const Bytes &rle, uint32_t x = 10,
                                uint32_t y = 20, uint32_t videoW = 720, uint32_t videoH = 576,
                                uint8_t alpha = 255) {
  return Cat({Presentation(videoW, videoH, 0x80, 1, x, y), Window(),
              Palette({{1, 235, 128, 128, alpha}, {5, 16, 128, 128, alpha}}),
              ObjectWhole(width, height, rle), End()});
}

}  // namespace pgstest

#endif
