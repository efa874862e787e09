// SPDX-License-Identifier: BSD-2-Clause
#include "player/spu_writer.h"

#include <algorithm>

namespace player {
namespace {

// Encodes a picture as one DVD sub-picture unit. SpuEncode has Field code the even rows and then
// the odd rows through a NibbleWriter, appends two control sequences and finally fills in the
// header. Offsets count from the start of the unit, so the output buffer must begin with that
// header.
struct NibbleWriter {
  Bytes &out;
  bool half = false;
  void Put(unsigned v) {
    if (!half) {
      out.push_back(uint8_t((v & 15) << 4));
    } else {
      out.back() = uint8_t(out.back() | (v & 15));
    }
    half = !half;
  }
  // The next Put opens a new byte; an unused low nibble stays 0.
  void Align() { half = false; }
};

// Leading zero bits tell a reader how many nibbles follow: length 3 in colour 1 is D, length 20 in
// colour 2 is 052. The length must be 1 to 255.
void Code(NibbleWriter &w, unsigned len, unsigned c) {
  unsigned v = (len << 2) | c;
  int nibbles = len < 4 ? 1 : len < 16 ? 2 : len < 64 ? 3 : 4;
  for (int i = nibbles - 1; i >= 0; --i) w.Put(v >> (4 * i));
}

void Field(Bytes &out, const IndexImage &img, int first) {
  NibbleWriter w{out};
  for (int y = first; y < img.height; y += 2) {
    const uint8_t *row = &img.px[size_t(y) * img.width];
    for (int x = 0; x < img.width;) {
      int e = x + 1;
      while (e < img.width && row[e] == row[x]) ++e;
      unsigned c = row[x] & 3u;
      if (e == img.width) {
        // The fill-to-end code also covers runs longer than 255.
        for (int i = 0; i < 3; ++i) w.Put(0);
        w.Put(c);
        x = e;
        continue;
      }
      int len = e - x;
      while (len > 0) {
        int n = std::min(len, 255);
        Code(w, unsigned(n), c);
        len -= n;
      }
      x = e;
    }
    w.Align();
  }
}

void Be16(Bytes &b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

}  // namespace

Bytes SpuEncode(const IndexImage &img, int x, int y, uint16_t stopDate) {
  // Room for the unit size and control offset, known only at the end.
  Bytes spu(4, 0);
  size_t top = spu.size();
  Field(spu, img, 0);
  size_t bottom = spu.size();
  Field(spu, img, 1);
  size_t ctrl = spu.size();
  // Must equal the bytes written for the first sequence, 24 in all; adding a command there changes
  // this sum.
  size_t second = ctrl + 4 + 1 + 3 + 3 + 7 + 5 + 1;  // header and commands below
  // First sequence: start, colours, alpha, area, field offsets.
  Be16(spu, 0);
  Be16(spu, unsigned(second));
  spu.push_back(0x01);
  spu.insert(spu.end(), {0x03, 0x01, 0x23});
  spu.insert(spu.end(), {0x04, 0xFF, 0xF0});
  // Inclusive bounds, as DVD authoring tools write them.
  int x2 = x + img.width - 1, y2 = y + img.height - 1;
  spu.push_back(0x05);
  spu.push_back(uint8_t(x >> 4));
  spu.push_back(uint8_t(((x & 15) << 4) | (x2 >> 8)));
  spu.push_back(uint8_t(x2));
  spu.push_back(uint8_t(y >> 4));
  spu.push_back(uint8_t(((y & 15) << 4) | (y2 >> 8)));
  spu.push_back(uint8_t(y2));
  spu.push_back(0x06);
  Be16(spu, unsigned(top));
  Be16(spu, unsigned(bottom));
  spu.push_back(0xFF);
  // Second sequence: stop, pointing at itself.
  Be16(spu, stopDate);
  Be16(spu, unsigned(second));
  spu.push_back(0x02);
  spu.push_back(0xFF);
  // Offsets were already cut to 16 bits above, but they are exact whenever the whole unit passes
  // this test.
  if (spu.size() > 0xFFFF) return {};
  spu[0] = uint8_t(spu.size() >> 8);
  spu[1] = uint8_t(spu.size());
  spu[2] = uint8_t(ctrl >> 8);
  spu[3] = uint8_t(ctrl);
  return spu;
}

}  // namespace player
