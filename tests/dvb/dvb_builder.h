// SPDX-License-Identifier: BSD-2-Clause
// Builds DVB subtitle payloads segment by segment for the tests, and runs
// them through DvbsubtDecode with the default callback.
#ifndef SUBDEC_TESTS_DVB_BUILDER_H
#define SUBDEC_TESTS_DVB_BUILDER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "subdec/dvb.h"

namespace dvbtest {

using Bytes = std::vector<uint8_t>;

struct PageEntry {
  uint8_t id;
  uint16_t x;
  uint16_t y;
};

struct ObjectEntry {
  uint16_t id;
  uint8_t type;  // 0 bitmap, 1 character, 2 string
  uint16_t x;
  uint16_t y;
  uint8_t fg = 0;
  uint8_t bg = 0;
};

struct RegionSpec {
  uint8_t id = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depthCode = 2;  // 1: 2-bit, 2: 4-bit, 3: 8-bit
  uint8_t clutId = 0;
  bool fill = false;
  uint8_t code8 = 0;  // 8-bit pixel code
  uint8_t code4 = 0;  // 4-bit pixel code
  uint8_t code2 = 0;  // 2-bit pixel code
  std::vector<ObjectEntry> objects;
  uint8_t version = 0;
};

class Payload {
 public:
  // One segment: sync byte, type, page id (1 unless set), length, data.
  Payload &Seg(uint8_t type, const Bytes &data) {
    bytes_.push_back(0x0F);
    bytes_.push_back(type);
    bytes_.push_back(Hi(page_));
    bytes_.push_back(Lo(page_));
    bytes_.push_back(static_cast<uint8_t>(data.size() >> 8));
    bytes_.push_back(static_cast<uint8_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // Display definition of the coded (width - 1, height - 1); 5 bytes.
  Payload &Display(uint16_t maxX, uint16_t maxY) {
    return Seg(0x14, {0x00, Hi(maxX), Lo(maxX), Hi(maxY), Lo(maxY)});
  }
  Payload &Page(uint8_t timeout, uint8_t state, const std::vector<PageEntry> &regions,
                uint8_t version = 0) {
    Bytes d = {timeout, static_cast<uint8_t>((version << 4) | (state << 2))};
    for (const PageEntry &r : regions) {
      Bytes e = {r.id, 0xFF, Hi(r.x), Lo(r.x), Hi(r.y), Lo(r.y)};
      d.insert(d.end(), e.begin(), e.end());
    }
    return Seg(0x10, d);
  }
  Payload &Region(const RegionSpec &r) {
    Bytes d = {r.id,
               static_cast<uint8_t>((r.version << 4) | (r.fill ? 0x08 : 0x00)),
               Hi(r.width),
               Lo(r.width),
               Hi(r.height),
               Lo(r.height),
               static_cast<uint8_t>(r.depthCode << 2),
               r.clutId,
               r.code8,
               static_cast<uint8_t>((r.code4 << 4) | (r.code2 << 2))};
    for (const ObjectEntry &o : r.objects) {
      d.push_back(Hi(o.id));
      d.push_back(Lo(o.id));
      d.push_back(static_cast<uint8_t>((o.type << 6) | ((o.x >> 8) & 0x0F)));
      d.push_back(Lo(o.x));
      d.push_back(static_cast<uint8_t>((o.y >> 8) & 0x0F));
      d.push_back(Lo(o.y));
      if (o.type == 1 || o.type == 2) {
        d.push_back(o.fg);
        d.push_back(o.bg);
      }
    }
    return Seg(0x11, d);
  }
  // CLUT with full-range entries {id, flags(without the range bit), Y, Cr, Cb, T}.
  Payload &Clut(uint8_t id, uint8_t version, const std::vector<Bytes> &entries) {
    Bytes d = {id, static_cast<uint8_t>(version << 4)};
    for (const Bytes &e : entries) {
      d.push_back(e[0]);
      d.push_back(static_cast<uint8_t>(e[1] | 0x01));
      d.insert(d.end(), e.begin() + 2, e.end());
    }
    return Seg(0x12, d);
  }
  // Segments from here on carry this page id.
  Payload &PageId(uint16_t page) {
    page_ = page;
    return *this;
  }
  // End of display set.
  Payload &End() { return Seg(0x80, {}); }
  // Pixel-coded object with its two field sub-blocks.
  Payload &Object(uint16_t id, const Bytes &top, const Bytes &bottom, uint8_t version = 0) {
    // Appended byte by byte: GCC 12 misreads the initializer-list form
    // inlined here as an overread (-Wstringop-overread).
    Bytes d;
    d.reserve(7 + top.size() + bottom.size());
    for (uint8_t b :
         {Hi(id), Lo(id), static_cast<uint8_t>(version << 4), Hi(static_cast<uint16_t>(top.size())),
          Lo(static_cast<uint16_t>(top.size())), Hi(static_cast<uint16_t>(bottom.size())),
          Lo(static_cast<uint16_t>(bottom.size()))})
      d.push_back(b);
    for (uint8_t b : top) d.push_back(b);
    for (uint8_t b : bottom) d.push_back(b);
    return Seg(0x13, d);
  }
  Payload &Raw(const Bytes &b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // The payload with its 0xFF end marker.
  Bytes Done() const {
    Bytes b = bytes_;
    b.push_back(0xFF);
    return b;
  }
  Bytes NoEnd() const { return bytes_; }

  static uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
  static uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }

 private:
  Bytes bytes_;
  uint16_t page_ = 1;
};

// A 4-bit string of n single pixels of the nonzero value v, its end code,
// then the end-of-object-line code.
inline Bytes Line4(uint8_t v, uint32_t n) {
  std::vector<uint8_t> nibbles(n, v);
  nibbles.push_back(0);
  nibbles.push_back(0);
  if (nibbles.size() % 2) nibbles.push_back(0);
  Bytes b = {0x11};
  for (size_t i = 0; i < nibbles.size(); i += 2)
    b.push_back(static_cast<uint8_t>((nibbles[i] << 4) | nibbles[i + 1]));
  b.push_back(0xF0);
  return b;
}

// A 4-bit region of 8 x 4 on CLUT 1 with one object at 0,0.
inline RegionSpec Small(uint8_t id, uint16_t object, uint8_t version = 0) {
  RegionSpec r;
  r.id = id;
  r.width = 8;
  r.height = 4;
  r.depthCode = 2;
  r.clutId = 1;
  r.version = version;
  r.objects = {{object, 0, 0, 0}};
  return r;
}

// An object of n pixels of v on each of its two field lines (4 lines in all).
inline Payload &Obj(Payload &p, uint16_t id, uint8_t v, uint32_t n = 8, uint8_t version = 0) {
  const Bytes line = Line4(v, n);
  Bytes two;
  for (int i = 0; i < 2; ++i)
    for (uint8_t byte : line) two.push_back(byte);
  return p.Object(id, two, two, version);
}

// DvbsubtDecode with the default callback; owns the bitmap handed over.
struct Decoded {
  int32_t result = 0;
  DvbsubtOutput out;
  Decoded() { memset(&out, 0, sizeof out); }
  ~Decoded() { free(out.pu8Data); }
  Decoded(const Decoded &) = delete;
  Decoded &operator=(const Decoded &) = delete;
  uint8_t Pixel(uint32_t x, uint32_t y) const { return out.pu8Data[y * out.u32Width + x]; }
};

inline void Decode(const Bytes &payload, Decoded *d) {
  d->result = DvbsubtDecode(payload.data(), static_cast<uint32_t>(payload.size()), &d->out);
}

// A complete page that exercises the whole road: display definition, two
// 4-bit regions with their own CLUTs, an object each, composition.
inline Bytes TwoRegionPage() {
  RegionSpec a;
  a.id = 1;
  a.width = 40;
  a.height = 6;
  a.depthCode = 2;
  a.clutId = 1;
  a.objects = {{1, 0, 2, 0}};
  RegionSpec b = a;
  b.id = 2;
  b.clutId = 2;
  b.objects = {{2, 0, 2, 0}};
  Payload p;
  p.Display(719, 575)
      .Page(2, 0, {{1, 100, 400}, {2, 100, 410}})
      .Region(a)
      .Region(b)
      .Clut(1, 0, {{1, 0x40, 235, 128, 128, 0}})
      .Clut(2, 0, {{1, 0x40, 81, 240, 90, 0}});
  p.Object(1, Line4(1, 30), Line4(2, 30)).Object(2, Line4(1, 10), {});
  return p.Done();
}

}  // namespace dvbtest

#endif
