// SPDX-License-Identifier: BSD-2-Clause
#include "player/spu_writer.h"

#include <algorithm>

namespace player {
namespace {

// Turns a picture of 2-bit codes into one DVD sub-picture unit in memory. SpuEncode run-codes the
// even lines and then the odd lines through Field, which feeds nibbles to a NibbleWriter, and
// appends the control area that points back at both fields. Bytes are only appended, so each
// offset is the buffer's size at that moment; the four header bytes are filled last.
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
  void Align() { half = false; }
};

// The length picks the code's size: 20 pixels of colour 1 give v = 0x51, written as three nibbles
// 0, 5, 1. The leading zeros tell a reader how long the code is.
void Code(NibbleWriter &w, unsigned len, unsigned c) {
  unsigned v = (len << 2) | c;
  int nibbles = len < 4 ? 1 : len < 16 ? 2 : len < 64 ? 3 : 4;
  for (int i = nibbles - 1; i >= 0; --i) w.Put(v >> (4 * i));
}

struct Picture {
  const uint8_t *codes;
  int width, height;
  size_t stride;
};

// Lines first, first + 2, ...: one field of the interlaced picture.
void Field(Bytes &out, const Picture &p, int first) {
  NibbleWriter w{out};
  for (int y = first; y < p.height; y += 2) {
    const uint8_t *row = p.codes + static_cast<size_t>(y) * p.stride;
    for (int x = 0; x < p.width;) {
      int e = x + 1;
      while (e < p.width && row[e] == row[x]) ++e;
      const unsigned c = row[x] & 3u;
      if (e == p.width && c == 0) {
        for (int i = 0; i < 3; ++i) w.Put(0);
        w.Put(c);
        break;
      }
      // The longest code holds 255 pixels, so a run of 600 becomes 255, 255 and 90.
      for (int len = e - x; len > 0;) {
        const int n = std::min(len, 255);
        Code(w, unsigned(n), c);
        len -= n;
      }
      x = e;
    }
    // Each line starts on a byte boundary; an unused low nibble stays 0.
    w.Align();
  }
}

void Be16(Bytes &b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

}  // namespace

uint16_t SpuStopTicks(int64_t duration_ms) {
  // kNoTime is negative too, so an unknown duration gives 0. 3000 ms gives 264 ticks.
  if (duration_ms < 0) return 0;
  return static_cast<uint16_t>(std::min<int64_t>(0xFFFF, (duration_ms * 90 + 512) / 1024));
}

Bytes SpuEncode(const uint8_t *codes, int width, int height, size_t stride,
                const SpuLayout &layout) {
  const Picture picture{codes, width, height, stride};
  Bytes spu(4, 0);
  const size_t top = spu.size();
  Field(spu, picture, 0);
  const size_t bottom = spu.size();
  Field(spu, picture, 1);
  const size_t ctrl = spu.size();
  // The sum must match the bytes pushed below, or both sequence links point wrong.
  const size_t second = ctrl + 4 + 1 + 3 + 3 + 7 + 5 + 1;  // header and commands below
  // First sequence: start, colours, contrasts, area, field offsets.
  Be16(spu, 0);
  Be16(spu, unsigned(second));
  spu.push_back(layout.forced ? 0x00 : 0x01);
  spu.push_back(0x03);
  spu.push_back(uint8_t(layout.entry[3] << 4 | (layout.entry[2] & 15)));
  spu.push_back(uint8_t(layout.entry[1] << 4 | (layout.entry[0] & 15)));
  spu.push_back(0x04);
  spu.push_back(uint8_t(layout.contrast[3] << 4 | (layout.contrast[2] & 15)));
  spu.push_back(uint8_t(layout.contrast[1] << 4 | (layout.contrast[0] & 15)));
  // Inclusive bounds, as DVD authoring tools write them.
  const int x = layout.x, y = layout.y, x2 = x + width - 1, y2 = y + height - 1;
  spu.push_back(0x05);
  // Two 12-bit bounds share three bytes: x = 100 and x2 = 619 give 06 42 6B.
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
  Be16(spu, layout.stop_ticks);
  Be16(spu, unsigned(second));
  spu.push_back(0x02);
  spu.push_back(0xFF);
  // Offsets that wrapped in Be16 are dropped here with the whole unit.
  if (spu.size() > 0xFFFF) return {};
  spu[0] = uint8_t(spu.size() >> 8);
  spu[1] = uint8_t(spu.size());
  spu[2] = uint8_t(ctrl >> 8);
  spu[3] = uint8_t(ctrl);
  return spu;
}

Bytes SpuEncode(const IndexImage &img, int x, int y, uint16_t stopDate) {
  SpuLayout layout;
  layout.x = x;
  layout.y = y;
  layout.stop_ticks = stopDate;
  return SpuEncode(img.px.data(), img.width, img.height, static_cast<size_t>(img.width), layout);
}

}  // namespace player
