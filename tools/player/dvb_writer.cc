// SPDX-License-Identifier: BSD-2-Clause
#include "player/dvb_writer.h"

#include <algorithm>

namespace player {
namespace {

// Builds a DVB subtitle page as a chain of segments, with pixels run-length coded at 2, 4 or 8
// bits. DvbPage writes the optional display definition, then the page, regions, colour tables,
// objects and end marker. A region's index in the layout serves as both region id and object id,
// which ties the three kinds of segment together. Each image is coded as two fields by
// DvbPixelBlock, which finds runs of equal pixels and leaves the choice of code to the run writer
// for that depth.
void Be16(Bytes &b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

// The length field has 16 bits and counts only the data after the six header bytes, so data must
// stay below 65536 bytes.
void Segment(Bytes &out, uint8_t type, const Bytes &data) {
  out.push_back(0x0F);
  out.push_back(type);
  Be16(out, 1);  // page id
  Be16(out, unsigned(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// Writes 2-bit groups or nibbles most significant first.
struct BitWriter {
  Bytes &out;
  // Must divide 8, because Put emits a byte only when the count of used bits is exactly 8.
  int bits;  // group width
  unsigned cur = 0;
  int used = 0;
  // Masks the value to one group, so callers can pass a shifted number without trimming its upper
  // bits.
  void Put(unsigned v) {
    cur = (cur << bits) | (v & ((1u << bits) - 1));
    used += bits;
    if (used == 8) {
      out.push_back(uint8_t(cur));
      cur = 0;
      used = 0;
    }
  }
  void Flush() {
    while (used != 0) Put(0);
  }
};

// Takes the longest code that fits and loops on the rest. A run of 100 stores 71 as groups 1, 0,
// 1, 3. Length 28 lies between two code ranges, so it becomes 27 plus 1. Colour 0 needs codes of
// its own for one or two pixels, since a bare 0 group starts an escape.
void Run2(BitWriter &w, unsigned c, int len) {
  while (len > 0) {
    if (len >= 29) {
      int n = std::min(len, 284), v = n - 29;
      for (unsigned g : {0u, 0u, 3u}) w.Put(g);
      for (int s = 6; s >= 0; s -= 2) w.Put(unsigned(v >> s));
      w.Put(c);
      len -= n;
    } else if (len >= 12) {
      int n = std::min(len, 27), v = n - 12;
      for (unsigned g : {0u, 0u, 2u}) w.Put(g);
      w.Put(unsigned(v >> 2));
      w.Put(unsigned(v));
      w.Put(c);
      len -= n;
    } else if (len >= 3) {
      int n = std::min(len, 10), v = n - 3;
      w.Put(0);
      w.Put(2u | unsigned(v >> 2));
      w.Put(unsigned(v));
      w.Put(c);
      len -= n;
    } else if (c != 0) {
      w.Put(c);
      --len;
    } else if (len == 2) {
      for (unsigned g : {0u, 0u, 1u}) w.Put(g);
      len = 0;
    } else {
      w.Put(0);
      w.Put(1);
      len = 0;
    }
  }
}

// Colour 0 has a short code for 3 to 9 pixels that names no colour, so nine zeros skip the longer
// form that nine pixels of another colour use. A run of 8 in another colour becomes 7 plus 1.
void Run4(BitWriter &w, unsigned c, int len) {
  while (len > 0) {
    if (len >= 25) {
      int n = std::min(len, 280), v = n - 25;
      w.Put(0);
      w.Put(15);
      w.Put(unsigned(v >> 4));
      w.Put(unsigned(v));
      w.Put(c);
      len -= n;
    } else if (len >= 10 || (len >= 9 && c != 0)) {
      int n = std::min(len, 24);
      w.Put(0);
      w.Put(14);
      w.Put(unsigned(n - 9));
      w.Put(c);
      len -= n;
    } else if (c == 0 && len >= 3) {
      w.Put(0);
      w.Put(unsigned(len - 2));
      len = 0;
    } else if (c != 0 && len >= 4) {
      int n = std::min(len, 7);
      w.Put(0);
      w.Put(8u | unsigned(n - 4));
      w.Put(c);
      len -= n;
    } else if (c != 0) {
      w.Put(c);
      --len;
    } else {
      w.Put(0);
      w.Put(len == 1 ? 12 : 13);
      len = 0;
    }
  }
}

void Run8(Bytes &out, uint8_t c, int len) {
  while (len > 0) {
    // The count has seven bits, so 300 pixels go out as 127, 127 and 46. It is at least 1 here,
    // which keeps a zero run distinct from the 0, 0 that ends a line.
    int n = std::min(len, 127);
    if (c != 0 && n <= 2) {
      for (int i = 0; i < n; ++i) out.push_back(c);
    } else if (c == 0) {
      out.push_back(0);
      out.push_back(uint8_t(n));
    } else {
      out.push_back(0);
      out.push_back(uint8_t(0x80 | n));
      out.push_back(c);
    }
    len -= n;
  }
}

// Y, Cr, Cb, T of a grey ramp with entry 0 transparent.
Bytes Clut(int id, int depth) {
  Bytes d = {uint8_t(id), 0x0F};
  int n = 1 << depth;
  uint8_t flag = depth == 2 ? 0x80 : depth == 4 ? 0x40 : 0x20;
  for (int i = 0; i < n; ++i) {
    d.push_back(uint8_t(i));
    d.push_back(uint8_t(flag | 0x1F));  // full range
    // Luma 0 marks the entry transparent, so the ramp's low end of 16 is not used. With four
    // entries the values are 0, 89, 162 and 235.
    d.push_back(i == 0 ? uint8_t{0} : uint8_t(16 + 219 * i / (n - 1)));
    d.push_back(128);
    d.push_back(128);
    d.push_back(0);
  }
  return d;
}

}  // namespace

Bytes DvbPixelBlock(const IndexImage &img, int depth, int firstLine) {
  Bytes out;
  // Steps over the other field's lines. A field with no lines, such as the second one of a
  // one-line image, gives an empty block.
  for (int y = firstLine; y < img.height; y += 2) {
    const uint8_t *row = &img.px[size_t(y) * img.width];
    out.push_back(depth == 2 ? 0x10 : depth == 4 ? 0x11 : 0x12);
    if (depth == 8) {
      for (int x = 0; x < img.width;) {
        int e = x + 1;
        while (e < img.width && row[e] == row[x]) ++e;
        Run8(out, row[x], e - x);
        x = e;
      }
      out.push_back(0);
      out.push_back(0);
    } else {
      BitWriter w{out, depth};
      for (int x = 0; x < img.width;) {
        int e = x + 1;
        while (e < img.width && row[e] == row[x]) ++e;
        if (depth == 2)
          Run2(w, row[x], e - x);
        else
          Run4(w, row[x], e - x);
        x = e;
      }
      // The end-of-string code is six zero bits at depth 2 and eight at depth 4. Flush then pads
      // to a whole byte, as the end-of-line byte must start on one.
      if (depth == 2)
        for (int i = 0; i < 3; ++i) w.Put(0);
      else
        for (int i = 0; i < 2; ++i) w.Put(0);
      w.Flush();
    }
    out.push_back(0xF0);
  }
  return out;
}

Bytes DvbPage(const DvbPageLayout &layout) {
  Bytes out;
  if (layout.displayWidth > 0) {
    Bytes d = {0x07};
    // The segment stores the highest coordinate, not the size: 720 is written as 719.
    Be16(d, unsigned(layout.displayWidth - 1));
    Be16(d, unsigned(layout.displayHeight - 1));
    Segment(out, 0x14, d);
  }
  Bytes page = {uint8_t(layout.timeout), uint8_t(0x03 | (layout.pageState << 2))};
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    page.push_back(uint8_t(i));
    page.push_back(0xFF);
    Be16(page, unsigned(layout.regions[i].x));
    Be16(page, unsigned(layout.regions[i].y));
  }
  Segment(out, 0x10, page);
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    const DvbRegionLayout &r = layout.regions[i];
    int code = r.depth == 2 ? 1 : r.depth == 4 ? 2 : 3;
    Bytes reg = {uint8_t(i), 0x08 | 0x07};  // fill flag set, fill with 0
    Be16(reg, unsigned(r.img.width));
    Be16(reg, unsigned(r.img.height));
    // The depth code goes in twice, as the level a decoder needs and as the region's own depth.
    // Depth 4 has code 2 and gives 0x4B.
    reg.push_back(uint8_t((code << 5) | (code << 2) | 0x03));
    reg.push_back(uint8_t(r.clutId));
    reg.push_back(0);        // 8-bit pixel code
    reg.push_back(0x03);     // 4- and 2-bit pixel codes
    Be16(reg, unsigned(i));  // object id
    reg.push_back(0x00);     // bitmap object, x high bits
    reg.push_back(0x00);
    reg.push_back(0xF0);
    reg.push_back(0x00);
    Segment(out, 0x11, reg);
  }
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    const DvbRegionLayout &r = layout.regions[i];
    if (r.clutId != 0) Segment(out, 0x12, Clut(r.clutId, r.depth));
  }
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    const DvbRegionLayout &r = layout.regions[i];
    // Both fields are coded before the object is put together, because their lengths come ahead of
    // the data.
    Bytes top = DvbPixelBlock(r.img, r.depth, 0);
    Bytes bottom = DvbPixelBlock(r.img, r.depth, 1);
    Bytes obj;
    Be16(obj, unsigned(i));
    obj.push_back(0x01);  // version 0, pixel coded
    Be16(obj, unsigned(top.size()));
    Be16(obj, unsigned(bottom.size()));
    obj.insert(obj.end(), top.begin(), top.end());
    obj.insert(obj.end(), bottom.begin(), bottom.end());
    Segment(out, 0x13, obj);
  }
  Segment(out, 0x80, {});
  out.push_back(0xFF);
  return out;
}

Bytes DvbClearPage(const DvbPageLayout &layout) {
  // Display size, timeout and page state carry over, so the clearing page matches the one it
  // follows.
  DvbPageLayout empty = layout;
  empty.regions.clear();
  return DvbPage(empty);
}

}  // namespace player
